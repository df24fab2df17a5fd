import com.talvora.kwm22.*;

// kwm-render --script: the floor's tiles give way to the marble picture.
public class SwapFloorTexture implements PageScript {
    public void start(KWMPlugin p) {
        World w = (World) p.getWorld();
        Material floor = (Material) w.findMaterial("FloorMaterial");
        floor.setColorMap(w.findImage("Marble"));
        System.out.println("SwapFloorTexture: colour map " + ((ImageURL) floor.getColorMap()).getName());
    }
}
