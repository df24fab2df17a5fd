import com.talvora.kwm22.*;

// On the collision world: the box moves towards the wall and stops at the
// contact; growing or turning it there would overlap the wall and is refused.
public class CollideBox implements PageScript {
    static void check(boolean ok, String what) {
        if (!ok) throw new AssertionError(what);
    }

    static boolean near(float a, float b) {
        return Math.abs(a - b) <= 1e-3f;
    }

    public void start(KWMPlugin p) {
        World w = (World) p.getWorld();
        GeneralTransform mover = (GeneralTransform) w.findSceneNode("MoverPosition");
        ISceneNode wall = w.findSceneNode("Wall");
        ICollisionDetection move = mover.setCollisionMoveBy(new Vector3D(10, 0, 0));
        IVector3D at = mover.getPosition();
        System.out.printf("moved for %.3f of the way to x = %.3f, hit %s, axis (%.2f, %.2f, %.2f)%n", move.getTime(),
                          at.getX(), move.getObj() == null ? "nothing" : ((Node) move.getObj()).getName(),
                          move.getVec().getX(), move.getVec().getY(), move.getVec().getZ());
        // The box's right face (x + 0.5) meets the wall's left face at 1.75.
        check(near(move.getTime(), 0.425f) && near(at.getX(), 1.25f) && at.getY() == 0, "stopped at the contact");
        check(move.getObj() == wall, "the wall was hit");
        check(Math.abs(move.getVec().getX()) > 0.99f, "separated along x");

        ICollisionDetection grow = mover.setCollisionScaleBy(new Vector3D(1, 1, 1));
        check(grow.getObj() == wall && grow.getTime() < 1, "growing into the wall is refused");
        check(mover.getScale().getX() == 1, "the scale kept");
        ICollisionDetection turn = mover.rotateCollisionOrientationBy(new Vector3D(0, 0, 1), 45);
        check(turn.getObj() == wall && mover.getOrientationAngle() == 0, "turning a corner into the wall is refused");

        // Away from the wall everything is free.
        ICollisionDetection away = mover.setCollisionMoveBy(new Vector3D(-1, 0, 0));
        check(away.getTime() == 1 && away.getObj() == null && near(mover.getPosition().getX(), 0.25f), "moved back");
        mover.setCollisionMoveBy(new Vector3D(1, 0, 0));
        check(near(mover.getPosition().getX(), 1.25f), "and to the wall again");
        System.out.println("the box stays at the wall");
    }
}
