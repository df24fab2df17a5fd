import com.talvora.kwm22.*;

// After the world ForgedHandles saw has been replaced: its wrapper lives on
// with a dead handle, and the new world hands out a new wrapper.
public class StaleHandles implements PageScript {
    static void check(boolean ok, String what) {
        if (!ok) throw new AssertionError(what);
    }

    public void start(KWMPlugin p) {
        World old = (World) System.getProperties().get("kwm.test.oldWorld");
        check(old != null, "the old world was kept");
        check(old.getTime() == 0f, "a destroyed world's handle is refused (time " + old.getTime() + ", same world: " + (old == p.getWorld()) + ")");
        IWorld now = p.getWorld();
        check(now != null && now != old, "the new world has a wrapper of its own");
        check(now == p.getWorld(), "the same new world object twice");
        System.out.println("StaleHandles: all checks passed");
    }
}
