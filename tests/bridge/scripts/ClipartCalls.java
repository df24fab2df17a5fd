import com.talvora.kwm22.*;

// Clipart on the showcase: the loaded tree's download, and a new URL (one
// that does not exist) that drops the content at once. ClipartReload goes on
// once that load has failed.
public class ClipartCalls implements PageScript {
    static void check(boolean ok, String what) {
        if (!ok) throw new AssertionError(what);
    }

    public void start(KWMPlugin p) {
        World w = (World) p.getWorld();
        Clipart left = (Clipart) w.findSceneNode("TreeLeft");
        check("tree.kwm".equals(left.getURL()) && left.getImportant(), "the world's download: " + left.getURL());
        check(left.isAvailable() && left.getNumChildren() > 0, "the tree has arrived");
        left.setURL("missing.kwm");
        check("missing.kwm".equals(left.getURL()), "the new URL: " + left.getURL());
        check(!left.isAvailable() && left.getNumChildren() == 0, "the old content is dropped");
        System.out.println("ClipartCalls: all checks passed");
    }
}
