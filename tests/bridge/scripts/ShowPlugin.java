import com.talvora.kwm22.*;

// Finds the plug-in's world, reports the version and the view's size, turns
// antialiasing and transparency on and shows the pointing-hand cursor. It
// returns at once: kwm-render takes its pictures after start() returns.
public class ShowPlugin implements PageScript {
    public void start(KWMPlugin plugin) {
        IWorld world = plugin.getWorld();
        System.out.println("world " + (world != null ? "found" : "missing") + ", version "
            + plugin.getVerMajor() + "." + plugin.getVerMinor() + " build " + plugin.getVerBuild()
            + ", view " + plugin.getWidth() + " x " + plugin.getHeight());
        plugin.setAntialiased(true);
        plugin.setTransparent(true);
        plugin.setMouseCursor(2);
        System.out.println("antialiased " + plugin.isAntialiased() + ", transparent " + plugin.getTransparent());
    }
}
