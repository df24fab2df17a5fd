import com.talvora.kwm22.*;

// After ClipartCalls, run once the browser has settled each time: first the
// failed load has left the clipart empty, and it is given its tree again;
// then the tree has arrived.
public class ClipartReload implements PageScript {
    static void check(boolean ok, String what) {
        if (!ok) throw new AssertionError(what);
    }

    public void start(KWMPlugin p) {
        Clipart left = (Clipart) ((World) p.getWorld()).findSceneNode("TreeLeft");
        if ("missing.kwm".equals(left.getURL())) {
            check(!left.isAvailable() && left.getNumChildren() == 0, "a failed load brings nothing back");
            left.setURL("tree.kwm");
            System.out.println("ClipartReload: loading the tree again");
        } else {
            check("tree.kwm".equals(left.getURL()), "the URL: " + left.getURL());
            check(left.isAvailable() && left.getNumChildren() > 0, "the tree has arrived again");
            System.out.println("ClipartReload: the tree is back");
        }
    }
}
