import com.talvora.kwm22.*;

// The rest of the held file has arrived: the header's settings are the
// file's (none of the refused calls left a trace), and may be set again.
public class StreamedAnimationArrived implements PageScript {
    static void check(boolean ok, String what) {
        if (!ok) throw new AssertionError(what);
    }

    public void start(KWMPlugin p) {
        AnimationURL a = (AnimationURL) ((World) p.getWorld()).findAnimation("Walk");
        check(a.getReady() && a.getComplete(), "ready and complete");
        check(a.getLoops() == 0 && !a.getBounce() && a.getStartTime() == 0f, "the file's header: loops "
                + a.getLoops() + " bounce " + a.getBounce() + " start " + a.getStartTime());
        check(a.getEventTime("half") == 4f, "the file's event: " + a.getEventTime("half"));
        // Its header turns auto-start on, and the world started it at the
        // frame that followed its readiness.
        check(a.isRunning() && a.getState() == 3 && !a.isAutoStart(), "started by itself: state " + a.getState());
        a.stop();
        a.setLoops(2);
        a.setBounce(true);
        check(a.getLoops() == 2 && a.getBounce() && a.getState() == 1, "set once the header is in");
        System.out.println("StreamedAnimationArrived: all checks passed");
    }
}
