import com.talvora.kwm22.*;

// KWMPlugin's calls from a page script. Each failed check throws, which the
// test sees as the script's failure with this text.
public class PluginCalls implements PageScript {
    static void check(boolean ok, String what) {
        if (!ok) throw new AssertionError(what);
    }

    // Runs the call and answers the exception it posted, or null.
    static Throwable thrown(Runnable call) {
        try {
            call.run();
            return null;
        } catch (Throwable t) {
            return t;
        }
    }

    static void expect(Runnable call, Class<?> type, String message) {
        Throwable t = thrown(call);
        check(t != null, "expected " + type.getName() + ": " + message);
        check(t.getClass() == type, "class " + t.getClass().getName() + " for " + message);
        check(message.equals(t.getMessage()), "message '" + t.getMessage() + "', expected '" + message + "'");
    }

    public void start(KWMPlugin p) {
        check(p.getVerMajor() == 2 && p.getVerMinor() == 2 && p.getVerBuild() == 5011, "version");
        check(p.getWidth() == 160 && p.getHeight() == 120, "size " + p.getWidth() + "x" + p.getHeight());

        IWorld w = p.getWorld();
        check(w != null, "a world");
        check(w == p.getWorld(), "the same world object twice");
        check(w instanceof World, "a World");

        boolean aa = p.isAntialiased();
        p.setAntialiased(!aa);
        check(p.isAntialiased() == !aa, "antialiasing toggled");
        p.setAntialiased(aa);
        boolean dith = p.isDithered();
        p.setDithered(!dith);
        check(p.isDithered() == !dith, "dithering toggled");
        p.setDithered(dith);
        p.setTransparent(true);
        check(p.getTransparent(), "transparent on");
        p.setTransparent(false);
        check(!p.getTransparent(), "transparent off");

        IVector3D v = p.createVector(1.5f, -2f, 3f);
        check(v instanceof Vector3D && v.getX() == 1.5f && v.getY() == -2f && v.getZ() == 3f, "vector");
        check(p.createVector(0, 0, 0) != p.createVector(0, 0, 0), "vectors are new each time");

        p.setMouseCursor(2);
        p.setMouseCursor(99);
        // The cursor's messages: exact class and text; the call changes nothing.
        expect(() -> p.setCustomMouseCursor("no such image", 0, 0, 0), IllegalArgumentException.class,
               "The requested image does not exist.");
        expect(() -> p.setCustomMouseCursor(null, 0, 0, 0), IllegalArgumentException.class,
               "The requested image does not exist.");

        // Listeners: indexes count up, a removed one's slot stays empty.
        BrowserListener l = new BrowserListenerAdapter();
        check(p.addListener(l) == 0, "first listener index");
        check(p.addListener(l) == 1, "second listener index");
        p.removeListener(0);
        p.removeListener(0);
        p.removeListener(-5);
        p.removeListener(1000);
        check(p.addListener(l) == 2, "indexes are never reused");
        expect(() -> p.addListener(null), IllegalArgumentException.class,
               "Argument may not be a null object reference");

        int code = ('M' << 24) | ('D' << 16) | ('I' << 8) | 'F';
        int was = p.getDebugFeature(code);
        p.setDebugFeature(code, was == 0 ? 1 : 0);
        check(p.getDebugFeature(code) == (was == 0 ? 1 : 0), "debug feature MDIF set");
        p.setDebugFeature(code, was);
        check(p.getDebugFeature(('N' << 24) | ('O' << 16) | ('N' << 8) | 'E') == 0, "an unknown code reads 0");

        check(p.getFrameCount() >= 0 && p.getTotalPolygons() >= 0 && p.getDrawnPolygons() >= 0, "statistics");
        check(p.getFrameRate() >= 0 && p.getAverageFrameRate() >= 0, "rates");
        p.setDisableUpdate(true);
        check(p.getDisableUpdate(), "updates disabled");
        p.setDisableUpdate(false);
        check(!p.getDisableUpdate(), "updates enabled");
        p.setRendererFeatures(p.getRendererFeatures());
        p.setMouseCapture();
        p.releaseMouseCapture();
        p.startUnimportantDownloads();
        System.out.println("PluginCalls: all checks passed");
    }
}
