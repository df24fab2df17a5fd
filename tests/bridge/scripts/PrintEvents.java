import com.talvora.kwm22.*;

// Prints every event but the per-frame update, one line each, on the
// script's console.
public class PrintEvents implements PageScript {
    static String name(INode object) {
        return object == null ? "null" : object.getName();
    }

    static void say(String line) {
        System.out.println("event: " + line);
    }

    public void start(KWMPlugin p) {
        p.addListener(new BrowserListenerAdapter() {
            public void worldStart() { say("worldStart"); }
            public void worldComplete() { say("worldComplete"); }
            public void worldStop() { say("worldStop"); }
            public void animationStart(IAnimation a) { say("animationStart " + name(a)); }
            public void animationStop(IAnimation a) { say("animationStop " + name(a)); }
            public void animationLoop(IAnimation a) { say("animationLoop " + name(a)); }
            public void animationOverrun(IAnimationURL a) { say("animationOverrun " + name(a)); }
            public void animationEvent(IAnimation a, String event) { say("animationEvent " + name(a) + " " + event); }
            public void downloadReady(INode o, int status) { say("downloadReady " + name(o) + " " + status); }
            public void downloadComplete(INode o, int status) { say("downloadComplete " + name(o) + " " + status); }
            public void videoStart(IVideoURL v) { say("videoStart " + name(v)); }
            public void videoStop(IVideoURL v) { say("videoStop " + name(v)); }
            public void videoLoop(IVideoURL v) { say("videoLoop " + name(v)); }
        });
    }
}
