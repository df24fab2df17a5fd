import com.talvora.kwm22.*;

// On the showcase: the world is drawn through the screen's camera, from above.
public class SwitchCamera implements PageScript {
    public void start(KWMPlugin p) {
        World w = (World) p.getWorld();
        w.setCurrentCamera((ICamera) w.findSceneNode("ScreenCamera"));
        System.out.println("drawn through " + ((Node) w.getCurrentCamera()).getName());
    }
}
