import com.talvora.kwm22.BrowserListenerAdapter;
import com.talvora.kwm22.IImage;
import com.talvora.kwm22.IWorld;
import com.talvora.kwm22.ImageText;
import com.talvora.kwm22.KWMPlugin;
import com.talvora.kwm22.PageScript;
import java.util.Locale;

/**
 * A text sign with a live counter, on the showcase: the greeting (a text image that a label shows)
 * counts the world's updates and shows the world time. Each change renders the text at once; the
 * frame being made shows it.
 */
public class CounterSign implements PageScript {
    @Override
    public void start(KWMPlugin plugin) {
        IWorld world = plugin.getWorld();
        IImage image = world.findImage("Greeting");
        if (!(image instanceof ImageText)) {
            System.err.println("CounterSign: the world has no text image named Greeting");
            return;
        }
        ImageText sign = (ImageText) image;
        // Several properties at once: one rendering when the block is let go.
        sign.blockCache(true);
        sign.setColor(0x802000);
        sign.setStyle(1);
        sign.setText("Update 0");
        sign.blockCache(false);
        plugin.addListener(new BrowserListenerAdapter() {
            private int updates;

            @Override
            public void update(float time, int flags, short x, short y) {
                updates++;
                sign.setText(String.format(Locale.ROOT, "Update %d\nt = %.2f s", updates, time));
            }
        });
        System.err.println("CounterSign: counting");
    }
}
