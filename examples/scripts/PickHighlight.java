import com.talvora.kwm22.*;

/**
 * Picks what is under the pointer when the left button goes down, and lights up the material of
 * the facet list hit (a pale yellow); the one lit before gets its own colours back. Prints what it
 * picked.
 */
public class PickHighlight implements PageScript {
    static final int HIGHLIGHT = 0xFFF080;
    IMaterial lit;
    int litDiffuse;
    int litAmbient;

    public void start(KWMPlugin plugin) {
        final IWorld world = plugin.getWorld();
        plugin.addListener(new BrowserListenerAdapter() {
            @Override
            public void mouseLButtonDown(int flags, short x, short y) {
                IRayIntersection hit = world.fireRay(x, y);
                ISceneNode node = hit == null ? null : hit.getObj();
                IMaterial material = node instanceof IGeometry ? ((IGeometry) node).getMaterial(hit.getFaclist()) : null;
                if (material == lit) return;
                if (lit != null) {
                    lit.setDiffuseColor(litDiffuse);
                    lit.setAmbientColor(litAmbient);
                }
                lit = material;
                if (material != null) {
                    litDiffuse = material.getDiffuseColor();
                    litAmbient = material.getAmbientColor();
                    material.setDiffuseColor(HIGHLIGHT);
                    material.setAmbientColor(HIGHLIGHT);
                }
                System.out.println("PickHighlight: " + x + "," + y + " picked "
                        + (node == null ? "nothing" : node.getName()));
            }
        });
    }
}
