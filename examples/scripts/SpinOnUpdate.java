import com.talvora.kwm22.*;

/**
 * Spins the playground's green box on every update: a quarter turn a second about the vertical
 * axis, from the update's world time, so the picture of any moment is the same however often
 * frames come. Each turn asks for the next frame; the first update is asked for here, since
 * nothing else in this still world asks for one.
 */
public class SpinOnUpdate implements PageScript {
    public void start(KWMPlugin plugin) {
        final IWorld world = plugin.getWorld();
        final GeneralTransform spinner = (GeneralTransform) world.findSceneNode("SpinnerPosition");
        plugin.addListener(new BrowserListenerAdapter() {
            @Override
            public void update(float time, int flags, short x, short y) {
                spinner.setOrientationAxisXYZ(0, 1, 0);
                spinner.setOrientationAngle((time * 90) % 360);
            }
        });
        world.setNeedsUpdate();
    }
}
