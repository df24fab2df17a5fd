import com.talvora.kwm22.*;
import java.util.Locale;

/**
 * A heads-up display of the frame rate, on the playground: the corner label shows the text image
 * "HudText", which each update rewrites with the plug-in's average frame rate and the world time.
 * Each update asks for the next, so the display keeps counting in a world that is otherwise still.
 */
public class FrameRateHud implements PageScript {
    public void start(final KWMPlugin plugin) {
        final IWorld world = plugin.getWorld();
        final IImage image = world.findImage("HudText");
        if (!(image instanceof ImageText)) {
            System.err.println("FrameRateHud: the world has no text image named HudText");
            return;
        }
        final ImageText hud = (ImageText) image;
        plugin.addListener(new BrowserListenerAdapter() {
            @Override
            public void update(float time, int flags, short x, short y) {
                hud.setText(String.format(Locale.ROOT, "%.1f fps  t %.1f s", plugin.getAverageFrameRate(), time));
                world.setNeedsUpdate();
            }
        });
        world.setNeedsUpdate();
    }
}
