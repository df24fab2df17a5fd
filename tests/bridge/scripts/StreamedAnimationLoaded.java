import com.talvora.kwm22.*;

// On the streamed-animation example once its file has arrived: AnimationURL's
// readings, then the source replaced by "held.kwa", which the test's
// stand-in serves without its header (StreamedAnimationWaiting,
// StreamedAnimationArrived follow).
public class StreamedAnimationLoaded implements PageScript {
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
        World w = (World) p.getWorld();
        IAnimation found = w.findAnimation("Walk");
        check(found instanceof AnimationURL, "Walk as an AnimationURL: " + found);
        AnimationURL a = (AnimationURL) found;
        check(a.getType() == NodeType.ANIMATION_URL && a.getType() == 14, "type " + a.getType());
        check("walk.kwa".equals(a.getURL()), "url " + a.getURL());
        check(a.getImportant() && a.getReady() && a.getComplete(), "important, ready and complete");
        check(a.getPreload() == 0.5f, "preload " + a.getPreload());
        check(a.getLoops() == 0 && !a.getBounce() && a.getStartTime() == 0f, "the header's settings");
        check(a.getAnimStartTime() == 0f && a.getAnimEndTime() == 8f, "window " + a.getAnimStartTime() + ".." + a.getAnimEndTime());
        check(a.getEventTime("half") == 4f, "event half at " + a.getEventTime("half"));
        check(a.getEventSpan("half") == 4f, "the last event's span runs to the window's end: " + a.getEventSpan("half"));
        expect(() -> a.getEventTime("~"), IllegalArgumentException.class,
               "The animation does not have an event of the specified name", "getEventTime(\"~\")");
        check(a.isRunning() && a.getState() == 3, "playing, state " + a.getState());
        check(!a.isAutoStart(), "auto-start is over once it started");

        String running = "Parameter can not be changed at the current time";
        expect(() -> a.setURL("held.kwa"), IllegalArgumentException.class, running, "setURL while running");
        expect(() -> a.setLoops(2), IllegalArgumentException.class, running, "setLoops while running");
        check("walk.kwa".equals(a.getURL()) && a.getReady() && a.getLoops() == 0, "the refused calls changed nothing");

        a.stop();
        a.setURL("held.kwa");
        check("held.kwa".equals(a.getURL()), "the new source: " + a.getURL());
        System.out.println("StreamedAnimationLoaded: all checks passed");
    }
}
