import com.talvora.kwm22.*;

// Makes the changes of HideNode, ChangeFog and MoveVertex and puts each
// value back: the picture is the world's own.
public class ChangeAndRestore implements PageScript {
    public void start(KWMPlugin p) {
        World w = (World) p.getWorld();
        SceneNode bob = (SceneNode) w.findSceneNode("MarbleBob");
        bob.setVisibility(0f);
        bob.setVisibility(1f);

        Fog haze = (Fog) w.findSceneNode("Haze");
        int colour = haze.getColor();
        float near = haze.getNearLevel(), far = haze.getFarLevel();
        haze.setColor(0xFF0000);
        haze.setNearLevel(0.2f);
        haze.setFarLevel(1f);
        haze.setColor(colour);
        haze.setNearLevel(near);
        haze.setFarLevel(far);

        Geometry floor = (Geometry) w.findSceneNode("Floor");
        int tip = 20 * 29 + 14;
        IVector3D at = floor.getVertexPosition(tip);
        floor.setVertexPositionXYZ(tip, at.getX(), at.getY() + 1.5f, at.getZ());
        floor.updateVertexPositions();
        floor.setVertexPosition(tip, at);
        floor.updateVertexPositions();
        System.out.println("ChangeAndRestore: done");
    }
}
