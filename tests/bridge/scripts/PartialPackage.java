import com.talvora.kwm22.*;

// On a package without most classes: the plug-in's calls still work.
public class PartialPackage implements PageScript {
    public void start(KWMPlugin p) {
        if (p.getVerBuild() != 5011 || p.getWidth() != 160) throw new AssertionError("plug-in calls");
        if (p.getWorld() == null || p.getWorld() != p.getWorld()) throw new AssertionError("the world");
        System.out.println("PartialPackage: all checks passed");
    }
}
