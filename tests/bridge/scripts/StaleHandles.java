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
        // The old world's calls answer nothing and reach no other world.
        World shown = (World) now;
        ICamera camera = shown.getCurrentCamera();
        int images = shown.getNumImages();
        check(old.getSceneRoot() == null && old.getCurrentCamera() == null && old.getNumImages() == 0
              && old.findImage("Tiles") == null && old.fireRay((short) 10, (short) 10) == null,
              "a destroyed world has no content");
        check(old.applyAnimation("Swing", "Copy", "", "", "") == -3, "a destroyed world copies nothing");
        old.setCurrentCamera((ICamera) shown.findSceneNode("ScreenCamera"));
        check(old.getImageCapture("Capture", 8, 8) == null, "nor makes captures");
        check(shown.getCurrentCamera() == camera && shown.getNumImages() == images && shown.findAnimation("Copy") == null,
              "the shown world is untouched");
        System.out.println("StaleHandles: all checks passed");
    }
}
