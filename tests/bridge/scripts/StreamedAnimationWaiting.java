import com.talvora.kwm22.*;

// The streamed animation whose new file has brought only its first bytes:
// the settings its header carries are not known yet.
public class StreamedAnimationWaiting implements PageScript {
    static void check(boolean ok, String what) {
        if (!ok) throw new AssertionError(what);
    }

    static void expect(Runnable call, Class<?> type, String message, String what) {
        Throwable t = null;
        try {
            call.run();
        } catch (Throwable caught) {
            t = caught;
        }
        check(t != null, what + ": nothing posted, expected '" + message + "'");
        check(t.getClass() == type, what + ": " + t);
        check(message.equals(t.getMessage()), what + ": message '" + t.getMessage() + "'");
    }

    public void start(KWMPlugin p) {
        AnimationURL a = (AnimationURL) ((World) p.getWorld()).findAnimation("Walk");
        check("held.kwa".equals(a.getURL()), "url " + a.getURL());
        check(a.getState() == 0 && !a.getReady() && !a.getComplete() && !a.isRunning(),
              "not ready: state " + a.getState());

        String noHeader = "The header has not yet been downloaded and so the value cannot be retrieved or set";
        Runnable[] calls = {
            () -> a.getLoops(), () -> a.isAutoStart(), () -> a.getStartTime(), () -> a.getBounce(),
            () -> a.setLoops(2), () -> a.setAutoStart(true), () -> a.setBounce(true), () -> a.setStartTime(1f),
        };
        for (int i = 0; i < calls.length; ++i)
            expect(calls[i], IllegalStateException.class, noHeader, "call " + i + " before the header");
        // The plain checks come first, before the header is looked at.
        String notNegative = "Argument must be 0 or greater";
        expect(() -> a.setLoops(-1), IllegalArgumentException.class, notNegative, "setLoops(-1)");
        expect(() -> a.setStartTime(-1f), IllegalArgumentException.class, notNegative, "setStartTime(-1)");
        // What the header does not carry stays readable.
        check(a.getPreload() == 0.5f && a.getImportant(), "preload and importance");
        System.out.println("StreamedAnimationWaiting: all checks passed");
    }
}
