import com.talvora.kwm22.*;

// On the showcase: the transform classes and the camera. Angles in degrees;
// every refused call (a table of them) leaves the fields as they were.
public class TransformCalls implements PageScript {
    static void check(boolean ok, String what) {
        if (!ok) throw new AssertionError(what);
    }

    interface Call {
        void run();
    }

    static final String SCALE = "Scale values must be non-0";
    static final String AXIS = "Axis must not be set to (0,0,0)";
    static final String NULL_OBJECT = "Argument may not be a null object reference";
    static final String POSITIVE = "Argument must be greater than 0";

    static String nameOf(Object node) {
        return node == null ? null : ((Node) node).getName();
    }

    static boolean near(float a, float b, float tolerance) {
        return Math.abs(a - b) <= tolerance;
    }

    static boolean near(IVector3D v, float x, float y, float z, float tolerance) {
        return v != null && near(v.getX(), x, tolerance) && near(v.getY(), y, tolerance) && near(v.getZ(), z, tolerance);
    }

    static String text(IVector3D v) {
        return v == null ? "null" : "(" + v.getX() + ", " + v.getY() + ", " + v.getZ() + ")";
    }

    // Every field of a general transform, as one string.
    static String fields(GeneralTransform t) {
        return text(t.getPosition()) + text(t.getScale()) + text(t.getOrientationCenter()) + text(t.getOrientationAxis())
               + t.getOrientationAngle() + text(t.getPivotCenter()) + text(t.getPivotAxis()) + t.getPivotAngle();
    }

    static String fields(Camera c) {
        return c.getZoom() + " " + c.getFront() + " " + c.getBack() + " " + c.getEnvEffectNear() + " "
               + c.getEnvEffectFar() + " " + c.getXShear() + " " + c.getYShear() + " " + c.getNormalizeAspect();
    }

    static void refused(String what, String message, Call call, java.util.function.Supplier<String> state) {
        String before = state.get();
        try {
            call.run();
        } catch (IllegalArgumentException e) {
            check(message.equals(e.getMessage()), what + ": " + e.getMessage());
            check(before.equals(state.get()), what + " changed " + before + " into " + state.get());
            return;
        }
        throw new AssertionError(what + ": accepted");
    }

    public void start(KWMPlugin p) {
        World w = (World) p.getWorld();
        // Neither is animated, so only the script changes them.
        GeneralTransform spin = (GeneralTransform) w.findSceneNode("CratePosition");
        GeneralTransform lamp = (GeneralTransform) w.findSceneNode("LampBallSize");
        GeneralTransform far = (GeneralTransform) w.findSceneNode("FarShapeCentre");
        check(near(spin.getPosition(), 3.6f, 0, 0.8f, 1e-6f) && near(spin.getScale(), 1.5f, 1.5f, 1.5f, 1e-6f)
              && near(spin.getOrientationAngle(), -120, 1e-4f),
              "the file's values: " + text(spin.getPosition()));
        Vector3D zero = new Vector3D(0, 0, 0), up = new Vector3D(0, 1, 0);

        // The refusals, each with the fields read back.
        java.util.function.Supplier<String> spinState = () -> fields(spin);
        refused("setScaleXYZ(1, 0, 1)", SCALE, () -> spin.setScaleXYZ(1, 0, 1), spinState);
        refused("setScale(0, 2, 2)", SCALE, () -> spin.setScale(new Vector3D(0, 2, 2)), spinState);
        refused("setScale(null)", NULL_OBJECT, () -> spin.setScale(null), spinState);
        refused("setPosition(null)", NULL_OBJECT, () -> spin.setPosition(null), spinState);
        refused("setOrientationAxisXYZ(0, 0, 0)", AXIS, () -> spin.setOrientationAxisXYZ(0, 0, 0), spinState);
        refused("setOrientationAxis(0, 0, 0)", AXIS, () -> spin.setOrientationAxis(zero), spinState);
        refused("setPivotAxisXYZ(0, 0, 0)", AXIS, () -> spin.setPivotAxisXYZ(0, 0, 0), spinState);
        refused("setPivotAxis(0, 0, 0)", AXIS, () -> spin.setPivotAxis(zero), spinState);
        refused("rotateOrientationBy(0, 0, 0, 30)", AXIS, () -> spin.rotateOrientationBy(0, 0, 0, 30), spinState);
        refused("rotatePivotBy(0, 0, 0, 30)", AXIS, () -> spin.rotatePivotBy(0, 0, 0, 30), spinState);
        refused("rotateCollisionOrientationBy((0, 0, 0), 30)", AXIS,
                () -> spin.rotateCollisionOrientationBy(zero, 30), spinState);
        refused("rotateCollisionPivotBy((0, 0, 0), 30)", AXIS, () -> spin.rotateCollisionPivotBy(zero, 30), spinState);
        refused("setCollisionScaleBy(0.5, 0, 0)", SCALE,
                () -> spin.setCollisionScaleBy(new Vector3D(0.5f, 0, 0)), spinState);
        refused("setCollisionMoveBy(null)", NULL_OBJECT, () -> spin.setCollisionMoveBy(null), spinState);
        refused("LERPTransform(null, far, 0.5)", NULL_OBJECT, () -> spin.LERPTransform(null, far, 0.5f), spinState);

        // The same axis (0, 1, 0) is accepted, and the rotation reported.
        ICollisionDetection turned = lamp.rotateCollisionOrientationBy(up, 30);
        check(turned instanceof CollisionDetection, "a CollisionDetection");
        check(turned.getTime() == 1.0f && turned.getObj() == null, "the lamp's ball turns freely: " + turned.getTime()
              + " " + nameOf(turned.getObj()));
        check(near(lamp.getOrientationAngle(), 30, 1e-3f) && near(lamp.getOrientationAxis(), 0, 1, 0, 1e-5f),
              "turned by 30 degrees: " + lamp.getOrientationAngle() + " " + text(lamp.getOrientationAxis()));
        lamp.setOrientationAngle(0);

        // A transform with two children makes no collision move: free, and
        // it stays where it is.
        GeneralTransform stand = (GeneralTransform) w.findSceneNode("ScreenStand");
        String standBefore = fields(stand);
        ICollisionDetection unmoved = stand.setCollisionMoveBy(new Vector3D(100, 0, 0));
        check(unmoved.getTime() == 1 && unmoved.getObj() == null && standBefore.equals(fields(stand)),
              "two children: no move " + fields(stand));

        // Degrees in and out; two turns of 90 make 180.
        far.setOrientationAxisXYZ(0, 0, 2);
        check(near(far.getOrientationAxis(), 0, 0, 2, 0), "the axis stored as given");
        far.setOrientationAngle(90);
        check(near(far.getOrientationAngle(), 90, 1e-4f), "90 degrees: " + far.getOrientationAngle());
        // Position (0, -0.5, 0): (1, 0, 0) turns to (0, 1, 0) and then moves.
        check(near(far.transformVectorToParent(new Vector3D(1, 0, 0)), 0, 0.5f, 0, 1e-5f),
              "to the parent: " + text(far.transformVectorToParent(new Vector3D(1, 0, 0))));
        check(near(far.transformVectorFromParent(new Vector3D(0, 0.5f, 0)), 1, 0, 0, 1e-5f), "from the parent");
        IVector3D inWorld = far.transformVectorToWorld(new Vector3D(0.25f, 0.5f, -1));
        check(near(far.transformVectorFromWorld(inWorld), 0.25f, 0.5f, -1, 1e-4f), "to the world and back");
        far.setOrientationAngle(0);
        far.setOrientationAxisXYZ(0, 1, 0);
        far.rotateOrientationBy(1, 0, 0, 90);
        far.rotateOrientationBy(1, 0, 0, 90);
        check(near(far.getOrientationAngle(), 180, 1e-3f) && near(far.getOrientationAxis(), 1, 0, 0, 1e-5f),
              "two turns: " + far.getOrientationAngle());
        far.rotateOrientationBy(1, 0, 0, 180);
        check(far.getOrientationAngle() == 0 && near(far.getOrientationAxis(), 0, 0, 0, 0), "a full turn: no rotation");
        far.setOrientationAxisXYZ(0, 1, 0);
        far.setPivotCenterXYZ(1, 2, 3);
        far.setPivotAxisXYZ(0, 0, 1);
        far.setPivotAngle(45);
        check(near(far.getPivotCenter(), 1, 2, 3, 0) && near(far.getPivotAngle(), 45, 1e-4f), "the pivot");
        far.rotatePivotBy(0, 0, 1, 45);
        check(near(far.getPivotAngle(), 90, 1e-3f), "pivot turned on: " + far.getPivotAngle());
        far.setPivotAngle(0);
        far.setPivotCenter(new Vector3D(0, 0, 0));
        far.setOrientationCenterXYZ(1, 0, 0);
        check(near(far.getOrientationCenter(), 1, 0, 0, 0), "the orientation centre");
        far.setOrientationCenter(new Vector3D(0, 0, 0));

        // Between two transforms: t = 0 is a, t = 1 is b, and beyond extrapolates.
        GeneralTransform marble = (GeneralTransform) w.findSceneNode("MarbleBob");
        GeneralTransform crate = (GeneralTransform) w.findSceneNode("CratePosition");
        String farBefore = fields(far);
        far.LERPTransform(marble, crate, 0);
        check(near(far.getPosition(), marble.getPosition().getX(), marble.getPosition().getY(),
                   marble.getPosition().getZ(), 1e-5f), "t = 0");
        far.LERPTransform(marble, crate, 2);
        check(near(far.getPosition(), 2 * 3.6f + 3.6f, 2 * (0 - marble.getPosition().getY()) + marble.getPosition().getY(),
                   0.8f, 1e-4f), "t = 2: " + text(far.getPosition()));
        far.LERPTransform(far, far, 0.5f);
        far.setPositionXYZ(0, -0.5f, 0);
        far.setScaleXYZ(1, 1, 1);
        far.setOrientationAxisXYZ(0, 1, 0);
        far.setOrientationAngle(0);

        // Level of detail.
        LODGeneralTransform beacon = (LODGeneralTransform) w.findSceneNode("Beacon");
        check(beacon.getLODScale() == 1.0f, "LOD scale");
        beacon.setLODScale(0.0f);
        check(beacon.getLODScale() == 0.0f, "stored unchecked");
        beacon.setLODScale(1.0f);
        String current = nameOf(beacon.getCurrentLOD());
        check("NearShape".equals(current) || "FarShapeCentre".equals(current), "current level: " + current);

        // Billboards.
        BillBoardTransform sign = (BillBoardTransform) w.findSceneNode("SignBoard");
        check(sign.getBBType() == 1 && sign.getAxis() == 1 && !sign.getFlip(), "the file's billboard");
        ISceneNode target = sign.getTarget();
        refused("setTarget(null)", NULL_OBJECT, () -> sign.setTarget(null), () -> nameOf(sign.getTarget()));
        check(sign.getTarget() == target, "target kept");
        ISceneNode pebble = w.findSceneNode("Pebble");
        // The billboard's own update finds its target again by name: held
        // off while the flags are read.
        p.setDisableUpdate(true);
        sign.setTarget(pebble);
        check(sign.getTarget() == pebble && !sign.getTrackCurrentCamera(), "a new target");
        sign.setTrackCurrentCamera(true);
        // An update that had begun before updates were disabled may still
        // run between two calls; a tracking billboard's update then finds
        // the current camera.
        ISceneNode tracked = sign.getTarget();
        check((tracked == null || tracked.isEqual(w.getCurrentCamera())) && sign.getTrackCurrentCamera(),
              "tracking drops the target: " + nameOf(tracked));
        sign.setTarget(pebble);
        sign.setPaused(true);
        check(sign.getTarget() == null && sign.getPaused(), "pausing drops the target");
        sign.setPaused(false);
        sign.setTrackCurrentCamera(false);
        check(!sign.getPaused() && !sign.getTrackCurrentCamera(), "flags cleared");
        p.setDisableUpdate(false);
        sign.setFlip(true);
        sign.setBBType(0);
        sign.setAxis(7);
        sign.setRoll(15);
        check(sign.getFlip() && sign.getBBType() == 0 && sign.getAxis() == 7, "stored unchecked");
        sign.setFlip(false);
        sign.setBBType(1);
        sign.setAxis(1);
        sign.setRoll(0);

        // The camera: zoom and planes above 0; the far ends stay.
        Camera cam = (Camera) w.findSceneNode("Camera");
        check(cam.getZoom() == 0.75f && near(cam.getFront(), 0.2f, 0) && near(cam.getBack(), 80.2f, 1e-4f),
              "the file's camera: " + fields(cam));
        java.util.function.Supplier<String> camState = () -> fields(cam);
        float[] bad = {0.0f, -1.0f, Float.NaN};
        for (float b : bad) {
            refused("setZoom(" + b + ")", POSITIVE, () -> cam.setZoom(b), camState);
            refused("setFront(" + b + ")", POSITIVE, () -> cam.setFront(b), camState);
            refused("setBack(" + b + ")", POSITIVE, () -> cam.setBack(b), camState);
        }
        refused("projectWorldPoint(null)", NULL_OBJECT, () -> cam.projectWorldPoint(null), camState);
        check(cam.getZoom() == 0.75f, "zoom unchanged");
        cam.setFront(1);
        check(near(cam.getBack(), 80.2f, 1e-4f) && cam.getFront() == 1, "the back plane stays: " + cam.getBack());
        cam.setBack(0.5f);
        check(cam.getBack() == 1, "a back plane before the front reads as the front");
        cam.setFront(0.2f);
        cam.setBack(80.2f);
        cam.setEnvEffectNear(10);
        check(near(cam.getEnvEffectFar(), 31, 1e-4f) && cam.getEnvEffectNear() == 10, "the far end stays: " + cam.getEnvEffectFar());
        cam.setEnvEffectFar(40);
        check(cam.getEnvEffectFar() == 40, "far end");
        cam.setEnvEffectNear(7);
        cam.setEnvEffectFar(31);
        cam.setXYShear(0.25f, -0.5f);
        check(cam.getXShear() == 0.25f && cam.getYShear() == -0.5f, "shears");
        cam.setXShear(0);
        cam.setYShear(0);
        cam.setNormalizeAspect(false);
        check(!cam.getNormalizeAspect(), "aspect");
        cam.setNormalizeAspect(true);
        check(near(cam.getBack(), 80.2f, 1e-4f) && near(cam.getEnvEffectFar(), 31, 1e-4f), "restored: " + fields(cam));

        // Projection: a point on the view axis is the view's centre; one
        // behind the camera is (0, 0, 0).
        Transform eye = (Transform) w.findSceneNode("CameraPosition");
        IVector3D ahead = cam.projectWorldPoint(eye.transformVectorToWorld(new Vector3D(0, 0, -5)));
        check(near(ahead, p.getWidth() / 2, p.getHeight() / 2, 0.2f, 1e-4f), "the centre: " + text(ahead));
        IVector3D behind = cam.projectWorldPoint(eye.transformVectorToWorld(new Vector3D(0, 0, 5)));
        check(near(behind, 0, 0, 0, 0), "behind the camera: " + text(behind));
        System.out.println("TransformCalls: all checks passed");
    }
}
