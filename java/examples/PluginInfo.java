import com.talvora.kwm22.IWorld;
import com.talvora.kwm22.KWMPlugin;
import com.talvora.kwm22.PageScript;

/**
 * Reports what the plug-in is and changes a few of its settings: the module's version, the
 * view's size, the world's roots, antialiasing and transparency toggled, and the pointing-hand
 * cursor. It returns at once, so the world's clock has not moved when it ends.
 */
public class PluginInfo implements PageScript {
    @Override
    public void start(KWMPlugin plugin) {
        System.err.println("version " + plugin.getVerMajor() + "." + plugin.getVerMinor()
            + " build " + plugin.getVerBuild());
        System.err.println("view " + plugin.getWidth() + " x " + plugin.getHeight());

        IWorld world = plugin.getWorld();
        if (world == null) {
            System.err.println("no world yet");
        } else {
            System.err.println("scene root " + world.getSceneRoot().getName() + ", "
                + world.getNumMaterials() + " material(s), " + world.getNumAnimations()
                + " animation(s)");
        }

        plugin.setAntialiased(!plugin.isAntialiased());
        plugin.setTransparent(!plugin.getTransparent());
        System.err.println("antialiased " + plugin.isAntialiased() + ", transparent "
            + plugin.getTransparent());
        plugin.setMouseCursor(KWMPlugin.CURSOR_HAND);
    }
}
