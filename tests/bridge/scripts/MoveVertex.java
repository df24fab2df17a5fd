import com.talvora.kwm22.*;

// Raises one vertex of the floor in front of the camera (x 0, z 6) by 1.5:
// a tent of four slanted triangles stands on the tiles.
public class MoveVertex implements PageScript {
    public void start(KWMPlugin p) {
        Geometry floor = (Geometry) ((World) p.getWorld()).findSceneNode("Floor");
        int tip = 20 * 29 + 14;  // 29 x 29 vertices, x fastest, from (-14, -14) in steps of 1
        IVector3D at = floor.getVertexPosition(tip);
        floor.setVertexPositionXYZ(tip, at.getX(), at.getY() + 1.5f, at.getZ());
        floor.updateVertexPositions();
        System.out.println("MoveVertex: vertex " + tip + " from " + at + " to " + floor.getVertexPosition(tip));
    }
}
