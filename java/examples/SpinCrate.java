import com.talvora.kwm22.BrowserListenerAdapter;
import com.talvora.kwm22.IGeneralTransform;
import com.talvora.kwm22.IMaterial;
import com.talvora.kwm22.ISceneNode;
import com.talvora.kwm22.IWorld;
import com.talvora.kwm22.KWMPlugin;
import com.talvora.kwm22.PageScript;

/**
 * Drives examples/hello.kwm from a listener: the crate turns a quarter turn a second about its
 * own axis, and a left click gives its material the next colour of a small palette. Everything
 * happens in events, which come on the plug-in's window thread with the world locked.
 */
public class SpinCrate implements PageScript {
    private static final int[] PALETTE = {0xFF8020, 0x2080FF, 0x40C040, 0xE0E0E0};

    @Override
    public void start(KWMPlugin plugin) {
        plugin.addListener(new BrowserListenerAdapter() {
            private IGeneralTransform crate;
            private IMaterial paint;
            private int colour;

            @Override
            public void worldStart() {
                IWorld world = plugin.getWorld();
                ISceneNode node = world.findSceneNode("CratePos");
                crate = node instanceof IGeneralTransform ? (IGeneralTransform) node : null;
                paint = world.findMaterial("Orange");
                System.err.println("crate " + (crate != null ? "found" : "missing"));
            }

            @Override
            public void update(float time, int flags, short x, short y) {
                if (crate != null) {
                    crate.setOrientationAngle(90 * time % 360);
                }
            }

            @Override
            public void mouseLButtonDown(int flags, short x, short y) {
                if (paint != null) {
                    colour = (colour + 1) % PALETTE.length;
                    paint.setDiffuseColor(PALETTE[colour]);
                }
            }
        });
    }
}
