import com.talvora.kwm22.*;

// On the showcase: the red pebble moves to the right and nearer; the video
// board at the front left turns further round, edge on to the camera.
public class MoveTransforms implements PageScript {
    public void start(KWMPlugin p) {
        World w = (World) p.getWorld();
        GeneralTransform pebble = (GeneralTransform) w.findSceneNode("PebbleSpin");
        pebble.setPosition(new Vector3D(1.6f, 1.4f, 3.5f));
        GeneralTransform board = (GeneralTransform) w.findSceneNode("VideoPosition");
        board.rotateOrientationBy(0, 1, 0, 50);
        IVector3D at = pebble.getPosition();
        System.out.println("pebble at " + at.getX() + ", " + at.getY() + ", " + at.getZ() + "; board turned to "
                           + Math.round(board.getOrientationAngle()) + " degrees");
    }
}
