import com.talvora.kwm22.*;

// Listeners that write every event they hear, one line each, into the system
// property "kwm.events" (the test reads it). What a run does is the property
// "kwm.listeners.step":
//   register      A, then B; A throws from mouseRButtonDown
//   remove-first  removes index 0 and adds C
//   capture       captures the mouse; release lets it go
public class Listeners implements PageScript {
    static synchronized void log(String line) {
        System.setProperty("kwm.events", System.getProperty("kwm.events", "") + line + "\n");
    }

    static String name(INode object) {
        return object == null ? "null" : object.getName();
    }

    static class Recorder implements BrowserListener {
        final String id;

        Recorder(String id) {
            this.id = id;
        }

        void add(String line) {
            log(id + ":" + line);
        }

        static String at(int flags, short x, short y) {
            return flags + " " + x + " " + y;
        }

        public void worldStart() { add("worldStart"); }
        public void worldComplete() { add("worldComplete"); }
        public void worldStop() { add("worldStop"); }
        public void mouseMove(int f, short x, short y) { add("mouseMove " + at(f, x, y)); }
        public void mouseLButtonDown(int f, short x, short y) { add("mouseLButtonDown " + at(f, x, y)); }
        public void mouseLButtonUp(int f, short x, short y) { add("mouseLButtonUp " + at(f, x, y)); }
        public void mouseRButtonDown(int f, short x, short y) {
            add("mouseRButtonDown " + at(f, x, y));
            if (id.equals("A")) throw new IllegalStateException("thrown by listener A");
        }
        public void mouseRButtonUp(int f, short x, short y) { add("mouseRButtonUp " + at(f, x, y)); }
        public void mouseMButtonDown(int f, short x, short y) { add("mouseMButtonDown " + at(f, x, y)); }
        public void mouseMButtonUp(int f, short x, short y) { add("mouseMButtonUp " + at(f, x, y)); }
        public void mouseWheel(int f, short x, short y, int d) { add("mouseWheel " + at(f, x, y) + " " + d); }
        public void update(float t, int f, short x, short y) {
            add("update " + (t >= 0 ? "" : "negative ") + at(f, x, y));
        }
        public void animationStart(IAnimation a) { add("animationStart " + name(a)); }
        public void animationStop(IAnimation a) { add("animationStop " + name(a)); }
        public void animationLoop(IAnimation a) { add("animationLoop " + name(a)); }
        public void animationOverrun(IAnimationURL a) { add("animationOverrun " + name(a)); }
        public void animationEvent(IAnimation a, String event) { add("animationEvent " + name(a) + " " + event); }
        public void downloadReady(INode o, int status) { add("downloadReady " + name(o) + " " + status); }
        public void downloadComplete(INode o, int status) { add("downloadComplete " + name(o) + " " + status); }
        public void videoStart(IVideoURL v) { add("videoStart " + name(v)); }
        public void videoStop(IVideoURL v) { add("videoStop " + name(v)); }
        public void videoLoop(IVideoURL v) { add("videoLoop " + name(v)); }
    }

    public void start(KWMPlugin p) {
        String step = System.getProperty("kwm.listeners.step", "register");
        switch (step) {
            case "register":
                System.setProperty("kwm.events", "");
                log("index A " + p.addListener(new Recorder("A")));
                log("index B " + p.addListener(new Recorder("B")));
                break;
            case "remove-first":
                p.removeListener(0);
                log("index C " + p.addListener(new Recorder("C")));
                break;
            case "capture":
                p.setMouseCapture();
                break;
            case "release":
                p.releaseMouseCapture();
                break;
            default:
                throw new IllegalArgumentException("no step " + step);
        }
    }
}
