import com.talvora.kwm22.*;

// setCustomMouseCursor's messages on a world with the image "Tiles" (one
// frame, square): each rejected call posts IllegalArgumentException with its
// exact text; a good one posts nothing.
public class CursorMessages implements PageScript {
    static void check(boolean ok, String what) {
        if (!ok) throw new AssertionError(what);
    }

    static void expect(Runnable call, String message) {
        try {
            call.run();
        } catch (IllegalArgumentException e) {
            check(e.getClass() == IllegalArgumentException.class, "class " + e.getClass().getName());
            check(message.equals(e.getMessage()), "message '" + e.getMessage() + "', expected '" + message + "'");
            return;
        }
        throw new AssertionError("nothing posted, expected: " + message);
    }

    public void start(KWMPlugin p) {
        check(p.isWorldStarted(), "the world has started");
        expect(() -> p.setCustomMouseCursor("Missing", 0, 0, 0), "The requested image does not exist.");
        expect(() -> p.setCustomMouseCursor("Tiles", 99, 0, 0), "The requested frame number is out of range.");
        expect(() -> p.setCustomMouseCursor("Tiles", -1, 0, 0), "The requested frame number is out of range.");
        expect(() -> p.setCustomMouseCursor("Tiles", 0, 100000, 0),
               "The requested hotspot x coordinate is out of range.");
        expect(() -> p.setCustomMouseCursor("Tiles", 0, 0, -1),
               "The requested hotspot y coordinate is out of range.");
        p.setCustomMouseCursor("Tiles", 0, 1, 1);
        System.out.println("CursorMessages: all checks passed");
    }
}
