import com.talvora.kwm22.*;

// On the showcase: World's roots, camera, lists, lookups, captures, copied
// animations, timing and picking; each refused call reads the state back.
public class WorldCalls implements PageScript {
    static final String NULL_OBJECT = "Argument may not be a null object reference";
    static final String OUT_OF_RANGE = "Index out of range";

    static void check(boolean ok, String what) {
        if (!ok) throw new AssertionError(what);
    }

    interface Call {
        void run();
    }

    // The call throws exactly `type` with `message`.
    static void refused(String what, Class<?> type, String message, Call call) {
        try {
            call.run();
        } catch (RuntimeException e) {
            check(type == e.getClass() && message.equals(e.getMessage()), what + ": " + e);
            return;
        }
        throw new AssertionError(what + ": accepted");
    }

    static String nameOf(Object node) {
        return node == null ? null : ((Node) node).getName();
    }

    static boolean near(float a, float b, float tolerance) {
        return Math.abs(a - b) <= tolerance;
    }

    public void start(KWMPlugin p) {
        World w = (World) p.getWorld();
        // Picking, first: a pick follows the ray of the frame last drawn, and
        // every change below has a new frame drawn. The ray through the pixel
        // where the camera shows the marble ball's centre hits the ball on
        // its surface, and that point projects back onto the same pixel.
        Camera cam = (Camera) w.getCurrentCamera();
        Transform marble = (Transform) w.findSceneNode("MarbleTurn");
        IVector3D centre = marble.transformVectorToWorld(new Vector3D(0, 0, 0));
        IVector3D pixel = cam.projectWorldPoint(centre);
        IRayIntersection hit = w.fireRay((short) pixel.getX(), (short) pixel.getY());
        check(hit instanceof RayIntersection, "a RayIntersection");
        check(hit.getObj() == w.findSceneNode("MarbleBall"), "the ball under its centre: " + nameOf(hit.getObj()));
        Vector3D point = new Vector3D(hit.getVec());
        float radius = point.subtract(centre).length();
        check(near(radius, 1.0f, 0.02f), "on the ball's surface: " + radius);
        IVector3D back = cam.projectWorldPoint(point);
        check(near(back.getX(), pixel.getX(), 1) && near(back.getY(), pixel.getY(), 1), "projects back");
        check(hit.getFaclist() == 0 && hit.getTex() != null && hit.getTex().getZ() == 0.0f, "facet list and texture");
        IRayIntersection sky = w.fireRay((short) 80, (short) 1);
        check(sky.getObj() == null && sky.getVec() != null, "the sky: a background hit reports no node");
        check(w.fireRay((short) -5000, (short) 32000) instanceof RayIntersection, "a pixel outside the view");

        check("Root".equals(nameOf(w.getSceneRoot())), "scene root");
        check("Background".equals(nameOf(w.getBackgroundRoot())), "background root");
        ICamera camera = w.getCurrentCamera();
        check(camera instanceof Camera && "Camera".equals(nameOf(camera)), "current camera: " + camera);
        check(camera == w.findSceneNode("Camera"), "the camera is handed over once");

        // The camera: null refused and kept; another camera taken; a node of
        // another class is no camera.
        refused("setCurrentCamera(null)", IllegalArgumentException.class, NULL_OBJECT,
                () -> w.setCurrentCamera(null));
        check(w.getCurrentCamera() == camera, "the camera after a refused change");
        Camera screen = (Camera) w.findSceneNode("ScreenCamera");
        w.setCurrentCamera(screen);
        check(w.getCurrentCamera() == screen, "switched to the screen camera");
        w.setCurrentCamera((ICamera) camera);
        check(w.getCurrentCamera() == camera, "and back");

        // The three lists: entries in order, both ends refused.
        int images = w.getNumImages(), materials = w.getNumMaterials(), animations = w.getNumAnimations();
        check(images > 0 && materials > 0 && animations > 0, "list sizes " + images + " " + materials + " " + animations);
        check("Tiles".equals(nameOf(w.getImage(0))) && w.getImage(0) == w.findImage("Tiles"), "image 0");
        check(w.getImage(0) instanceof ImageURL, "a URL image as an ImageURL");
        check("FloorMaterial".equals(nameOf(w.getMaterial(0))) && w.getMaterial(0) == w.findMaterial("FloorMaterial"),
              "material 0");
        check(w.findAnimation("Swing") instanceof Animation, "an animation as an Animation");
        check(w.getAnimation(0) == w.findAnimation(nameOf(w.getAnimation(0))), "animation 0");
        int[] indexes = {-1, Integer.MIN_VALUE};
        for (int i : indexes) {
            refused("getImage(" + i + ")", ArrayIndexOutOfBoundsException.class, OUT_OF_RANGE, () -> w.getImage(i));
            refused("getMaterial(" + i + ")", ArrayIndexOutOfBoundsException.class, OUT_OF_RANGE, () -> w.getMaterial(i));
            refused("getAnimation(" + i + ")", ArrayIndexOutOfBoundsException.class, OUT_OF_RANGE,
                    () -> w.getAnimation(i));
        }
        refused("getImage(count)", ArrayIndexOutOfBoundsException.class, OUT_OF_RANGE, () -> w.getImage(images));
        refused("getMaterial(count)", ArrayIndexOutOfBoundsException.class, OUT_OF_RANGE,
                () -> w.getMaterial(materials));
        refused("getAnimation(count)", ArrayIndexOutOfBoundsException.class, OUT_OF_RANGE,
                () -> w.getAnimation(animations));
        check(w.getImage(images - 1) != null && w.getNumImages() == images, "the last image, the count kept");

        // Lookups by name.
        check("SkyBox".equals(nameOf(w.findBackgroundNode("SkyBox"))), "background lookup");
        check(w.findSceneNode("SkyBox") == null && w.findBackgroundNode("Pebble") == null, "the trees apart");
        check(w.findImage("Nothing") == null && w.findMaterial("Nothing") == null && w.findAnimation("Nothing") == null,
              "missing names");
        ISceneNode spin = w.findSceneNode("PebbleSpin");
        check(w.findSceneNodeUnder("Pebble", spin) == w.findSceneNode("Pebble"), "found under its parent");
        check(w.findSceneNodeUnder("PebbleSpin", spin) == spin, "the start node included");
        check(w.findSceneNodeUnder("Pebble", w.findSceneNode("MarbleBob")) == null, "not under another node");
        check(w.findSceneNodeUnder("Pebble", null) == null, "a null start finds nothing");

        // Captures: an empty name and another kind's name refused, nothing added.
        refused("getImageCapture(\"\")", IllegalArgumentException.class, "Invalid argument",
                () -> w.getImageCapture("", 64, 64));
        refused("getImageCapture(null)", IllegalArgumentException.class, "Invalid argument",
                () -> w.getImageCapture(null, 64, 64));
        refused("getImageCapture(Tiles)", IllegalArgumentException.class,
                "Image Type Mismatch: An image already exists with this name and has a different type than nodetypeImageCapture.",
                () -> w.getImageCapture("Tiles", 64, 64));
        check(w.getNumImages() == images, "refused captures add nothing");
        IImageCapture existing = w.getImageCapture("Screen", 32, 32);
        check(existing instanceof ImageCapture && existing == w.findImage("Screen"), "the world's capture");
        IImageCapture probe = w.getImageCapture("Probe", 64, 64);
        check(probe instanceof ImageCapture && w.getNumImages() == images + 1, "a new capture appended");
        check(w.getImage(images) == probe && w.getImageCapture("Probe", 128, 128) == probe, "and found again");

        // Copies of animations, with the negated codes.
        check(w.applyAnimation("Swing", "SwingCopy", "", "", "") == 0, "copied");
        check(w.getNumAnimations() == animations + 1 && w.findAnimation("SwingCopy") != null, "the copy listed");
        check(w.applyAnimation("Swing", "SwingCopy", "", "", "") == -2, "the name is taken");
        check(w.applyAnimation("NoSuchAnimation", "Other", "", "", "") == -1, "no source");
        check(w.applyAnimation("Swing", "Other", "Camera", "", "") == -4, "every target skipped");
        check(w.findAnimation("Other") == null && w.getNumAnimations() == animations + 1, "nothing else added");

        // Timing and the level-of-detail scale.
        float rate = w.getMaxFrameRate();
        check(rate == 30.0f, "the world's rate " + rate);
        refused("setMaxFrameRate(-1)", IllegalArgumentException.class, "Argument must be 0 or greater",
                () -> w.setMaxFrameRate(-1.0f));
        refused("setMaxFrameRate(NaN)", IllegalArgumentException.class, "Argument must be 0 or greater",
                () -> w.setMaxFrameRate(Float.NaN));
        check(w.getMaxFrameRate() == 30.0f && near(w.getTimePerFrame(), 1.0f / 30.0f, 1e-7f), "rate kept");
        w.setMaxFrameRate(25.0f);
        check(w.getMaxFrameRate() == 25.0f && near(w.getTimePerFrame(), 0.04f, 1e-7f), "25 a second");
        w.setMaxFrameRate(0.01f);
        check(w.getMaxFrameRate() == 0.01f && w.getTimePerFrame() == 0.0f, "0.01: no limit");
        w.setMaxFrameRate(rate);
        check(w.getTimeLastUpdate() >= 0.0f && w.getTimeLastUpdate() <= w.getTime(), "last update " + w.getTimeLastUpdate());
        check(w.getLODScale() == 1.0f, "LOD scale");
        w.setLODScale(-3.5f);
        check(w.getLODScale() == -3.5f, "stored unchecked");
        w.setLODScale(1.0f);
        w.setNeedsUpdate();

        System.out.println("WorldCalls: all checks passed");
    }
}
