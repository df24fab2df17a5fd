import com.talvora.kwm22.*;

// Turns the haze red and thick: from the camera's near environment distance
// on, the scene fades into red.
public class ChangeFog implements PageScript {
    public void start(KWMPlugin p) {
        Fog haze = (Fog) ((World) p.getWorld()).findSceneNode("Haze");
        haze.setColor(0xFF0000);
        haze.setNearLevel(0.2f);
        haze.setFarLevel(1f);
        System.out.println("ChangeFog: colour " + Integer.toHexString(haze.getColor()) + ", levels "
            + haze.getNearLevel() + " to " + haze.getFarLevel());
    }
}
