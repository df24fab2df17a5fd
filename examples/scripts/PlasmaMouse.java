import com.talvora.kwm22.BrowserListenerAdapter;
import com.talvora.kwm22.IImage;
import com.talvora.kwm22.IWorld;
import com.talvora.kwm22.ImagePlasma;
import com.talvora.kwm22.KWMPlugin;
import com.talvora.kwm22.PageScript;
import java.util.Locale;

/**
 * A plasma whose parameters follow the mouse, on the showcase's lava panel: across the view the
 * distortion grows from 0 to 2.5, down the view the cells go through the five plasma types, and
 * the first colour turns from yellow to blue. The picture is made again once per frame, however
 * many parameters a move changes.
 */
public class PlasmaMouse implements PageScript {
    @Override
    public void start(KWMPlugin plugin) {
        IWorld world = plugin.getWorld();
        IImage image = world.findImage("Lava");
        if (!(image instanceof ImagePlasma)) {
            System.err.println("PlasmaMouse: the world has no plasma image named Lava");
            return;
        }
        ImagePlasma lava = (ImagePlasma) image;
        plugin.addListener(new BrowserListenerAdapter() {
            @Override
            public void mouseMove(int flags, short x, short y) {
                float across = Math.max(0, Math.min(1, x / (float) Math.max(1, plugin.getWidth() - 1)));
                float down = Math.max(0, Math.min(1, y / (float) Math.max(1, plugin.getHeight() - 1)));
                lava.blockCache(true);
                lava.setDistortion(2.5f * across);
                lava.setPlasmaType(Math.min(4, (int) (down * 5)));
                int red = Math.round(255 * (1 - across));
                int blue = Math.round(255 * across);
                lava.setColor(0, red << 16 | 0x80 << 8 | blue);
                lava.blockCache(false);
                System.err.printf(Locale.ROOT, "PlasmaMouse: distortion %.2f, type %d%n", lava.getDistortion(),
                        lava.getPlasmaType());
            }
        });
        System.err.println("PlasmaMouse: following the mouse");
    }
}
