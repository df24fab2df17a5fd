import com.talvora.kwm22.*;

// On the showcase's "Screen": a capture has no size until a script gives it
// one; the clip rectangle stays inside the picture; the camera is the one set
// or none; update() draws it.
public class CaptureCalls implements PageScript {
    static void check(boolean ok, String what) {
        if (!ok) throw new AssertionError(what);
    }

    static String clip(ImageCapture c) {
        return c.getClipRectLeft() + "," + c.getClipRectTop() + " " + c.getClipRectWidth() + "x" + c.getClipRectHeight();
    }

    public void start(KWMPlugin plugin) {
        World w = (World) plugin.getWorld();
        IImage image = w.findImage("Screen");
        check(image instanceof ImageCapture, "Screen is an ImageCapture: " + image);
        ImageCapture c = (ImageCapture) image;
        check(c.getType() == NodeType.IMAGE_CAPTURE, "type " + c.getType());
        check(c.getWidth() == 0 && c.getHeight() == 0 && !c.isAvailable(), "no size, nothing drawn yet");
        check(c.getCamera() == null, "the world's current camera");

        c.setSize(64, 48);
        check(c.getWidth() == 64 && c.getHeight() == 48, "sized");
        check(clip(c).equals("0,0 64x48"), "the whole picture " + clip(c));
        String[][] clips = {
            {"-5,-5,20,20", "0,0 15x15"},
            {"60,40,10,10", "60,40 4x8"},
            {"70,10,5,5", "0,0 0x0"},
            {"8,4,16,12", "8,4 16x12"},
        };
        for (String[] k : clips) {
            String[] v = k[0].split(",");
            c.setClipRect(Integer.parseInt(v[0]), Integer.parseInt(v[1]), Integer.parseInt(v[2]), Integer.parseInt(v[3]));
            check(clip(c).equals(k[1]), "clip " + k[0] + " -> " + clip(c));
        }
        c.setSize(12, 10);
        check(clip(c).equals("8,4 4x6"), "the clip rectangle cut to the new size " + clip(c));
        c.setSize(-1, 5);
        check(c.getWidth() == 12 && c.getHeight() == 10, "a negative size is not taken");
        c.setSize(64, 48);
        c.setClipRect(0, 0, 64, 48);

        ISceneNode camera = w.findSceneNode("ScreenCamera");
        check(camera instanceof Camera, "ScreenCamera is a Camera: " + camera);
        c.setCamera((ICamera) camera);
        check(c.getCamera() == camera, "the camera set");
        c.setCamera(new Camera());
        check(c.getCamera() == camera, "an unbound camera changes nothing");
        ICamera own = (ICamera) java.lang.reflect.Proxy.newProxyInstance(ICamera.class.getClassLoader(),
                new Class<?>[] {ICamera.class}, (proxy, method, args) -> null);
        c.setCamera(own);
        check(c.getCamera() == camera, "a script's own ICamera changes nothing");
        c.setCamera(null);
        check(c.getCamera() == null, "null: the current camera");
        c.setCamera((ICamera) camera);
        c.update();
        check(c.isAvailable(), "drawn");

        // World.getImageCapture: the name of an image of another kind is refused
        // and nothing is made; a new name makes a capture of the size asked for.
        int images = w.getNumImages();
        try {
            w.getImageCapture("Lava", 32, 32);
            throw new AssertionError("a plasma's name is refused");
        } catch (IllegalArgumentException e) {
            check(("Image Type Mismatch: An image already exists with this name and has a different type than "
                    + "nodetypeImageCapture.").equals(e.getMessage()), "message " + e.getMessage());
        }
        check(w.getNumImages() == images && w.findImage("Lava") instanceof ImagePlasma, "nothing made or changed");
        IImageCapture made = w.getImageCapture("Mirror", 32, 16);
        check(made instanceof ImageCapture && made.getWidth() == 32 && made.getHeight() == 16, "a new capture");
        check(w.getNumImages() == images + 1 && w.findImage("Mirror") == made, "appended to the images");
        check(w.getImageCapture("Mirror", 8, 8) == made && made.getWidth() == 32, "found again, its size kept");
        check(w.getImageCapture("Screen", 8, 8) == c, "the world file's capture is found by its name");

        ImageCapture unbound = new ImageCapture();
        check(unbound.getWidth() == 0 && unbound.getCamera() == null, "an unbound wrapper reads nothing");
        System.out.println("CaptureCalls: all checks passed");
    }
}
