import com.talvora.kwm22.*;

// kwm-render --script: the purple block (and the screen's post, which shares
// its material) turn orange.
public class RecolourBlock implements PageScript {
    public void start(KWMPlugin p) {
        Material far = (Material) ((World) p.getWorld()).findMaterial("FarMaterial");
        far.setDiffuseColor(0xFF8000);
        far.setAmbientColor(0xFF8000);
        System.out.println("RecolourBlock: diffuse " + Integer.toHexString(far.getDiffuseColor()));
    }
}
