import com.talvora.kwm22.*;
import java.util.concurrent.atomic.AtomicReference;

// Two script threads call into one world at once while it animates: each
// reads back what it alone writes, and both pick, project, look up and make
// collision moves on shared nodes in between.
public class ConcurrentCalls implements PageScript {
    static final int ROUNDS = 50;

    static void check(boolean ok, String what) {
        if (!ok) throw new AssertionError(what);
    }

    public void start(KWMPlugin p) throws Exception {
        World w = (World) p.getWorld();
        Camera cam = (Camera) w.findSceneNode("Camera");
        GeneralTransform crate = (GeneralTransform) w.findSceneNode("CratePosition");
        GeneralTransform far = (GeneralTransform) w.findSceneNode("FarShapeCentre");
        AtomicReference<Throwable> failure = new AtomicReference<>();

        Runnable shared = () -> {
            IRayIntersection hit = w.fireRay((short) 80, (short) 60);
            check(hit != null && hit.getVec() != null, "a pick");
            check(cam.projectWorldPoint(new Vector3D(0, 1, 0)) != null, "a projection");
            check(w.findSceneNode("Pebble") != null && w.getTime() >= 0, "a lookup");
            ICollisionDetection there = crate.setCollisionMoveBy(new Vector3D(0, 0.01f, 0));
            check(there != null && there.getTime() >= 0 && there.getTime() <= 1, "a move");
            crate.setCollisionMoveBy(new Vector3D(0, -0.01f * there.getTime(), 0));
            w.setNeedsUpdate();
        };
        Thread mover = new Thread(() -> {
            try {
                for (int i = 0; i < ROUNDS; ++i) {
                    float x = (i % 7) * 0.125f;
                    far.setPositionXYZ(x, -0.5f, 0);
                    IVector3D at = far.getPosition();
                    check(at.getX() == x && at.getY() == -0.5f, "the mover's own position");
                    far.rotateOrientationBy(0, 1, 0, 5);
                    shared.run();
                }
            } catch (Throwable t) {
                failure.compareAndSet(null, t);
            }
        });
        Thread zoomer = new Thread(() -> {
            try {
                for (int i = 0; i < ROUNDS; ++i) {
                    float zoom = 0.5f + (i % 5) * 0.125f;
                    cam.setZoom(zoom);
                    check(cam.getZoom() == zoom, "the zoomer's own zoom");
                    try {
                        cam.setZoom(-zoom);
                        throw new AssertionError("a negative zoom accepted");
                    } catch (IllegalArgumentException expected) {
                        check(cam.getZoom() == zoom, "kept after the refusal");
                    }
                    shared.run();
                }
            } catch (Throwable t) {
                failure.compareAndSet(null, t);
            }
        });
        int framesBefore = p.getFrameCount();
        float timeBefore = w.getTime();
        mover.start();
        zoomer.start();
        mover.join();
        zoomer.join();
        if (failure.get() != null) throw new AssertionError(failure.get());
        check(p.getFrameCount() > framesBefore && w.getTime() > timeBefore,
              "the world went on meanwhile: frames " + framesBefore + " to " + p.getFrameCount());
        cam.setZoom(0.75f);
        far.setPositionXYZ(0, -0.5f, 0);
        far.setOrientationAngle(0);
        System.out.println("ConcurrentCalls: all checks passed");
    }
}
