import com.talvora.kwm22.*;

// The ambient light "Fill" turns red in the frame whose update follows a
// "flash" event of that same update, and is dark in every other frame: a
// picture shows red only when the update heard the frame's animation events
// first and its change went into that frame.
public class Flash implements PageScript {
    boolean flashed;

    public void start(KWMPlugin p) {
        final AmbientLight fill = (AmbientLight) p.getWorld().findSceneNode("Fill");
        if (fill == null) throw new IllegalStateException("no ambient light Fill");
        p.addListener(new BrowserListenerAdapter() {
            public void animationStart(IAnimation a) {
                System.out.println("Flash: animationStart " + a.getName());
            }

            public void animationEvent(IAnimation a, String name) {
                System.out.println("Flash: animationEvent " + a.getName() + " " + name);
                if ("flash".equals(name)) flashed = true;
            }

            public void update(float t, int flags, short x, short y) {
                System.out.println("Flash: update " + t + (flashed ? " red" : " dark"));
                fill.setColor(flashed ? 0xFF0000 : 0x303030);
                flashed = false;
            }
        });
    }
}
