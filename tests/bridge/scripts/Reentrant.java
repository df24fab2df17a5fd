import com.talvora.kwm22.*;

import java.util.TreeMap;

// A listener that calls back into the module from inside every event it
// hears: the plug-in, the world, the event's own object, and the listener
// list itself. It counts the events per kind into the system property
// "kwm.reentrant" ("kind=count ..."), so the test sees each kind came back.
public class Reentrant implements PageScript {
    static final TreeMap<String, Integer> counts = new TreeMap<>();
    KWMPlugin plugin;

    void poke(String kind, INode object) {
        IWorld world = plugin.getWorld();
        // worldStop comes as the embed goes, when the plug-in answers no more.
        if (kind.equals("stop")) {
            count(kind);
            return;
        }
        if (world == null || world.getTime() < 0) throw new AssertionError("no world in " + kind);
        if (!plugin.isWorldStarted()) throw new AssertionError("not started in " + kind);
        plugin.getFrameCount();
        plugin.getWidth();
        if (object != null && object.getName() == null) throw new AssertionError("unnamed object in " + kind);
        if (world.findSceneNode("Root") == null)
            throw new AssertionError("no scene in " + kind);
        // The list changes from inside a listener too.
        plugin.removeListener(plugin.addListener(new BrowserListenerAdapter()));
        count(kind);
    }

    static void count(String kind) {
        synchronized (counts) {
            counts.merge(kind, 1, Integer::sum);
            StringBuilder text = new StringBuilder();
            for (var e : counts.entrySet()) text.append(e.getKey()).append('=').append(e.getValue()).append(' ');
            System.setProperty("kwm.reentrant", text.toString().trim());
        }
    }

    public void start(KWMPlugin p) {
        plugin = p;
        p.addListener(new BrowserListener() {
            public void worldStart() { poke("world", null); }
            public void worldComplete() { poke("world", null); }
            public void worldStop() { poke("stop", null); }
            public void mouseMove(int f, short x, short y) { poke("mouse", null); }
            public void mouseLButtonDown(int f, short x, short y) { poke("mouse", null); }
            public void mouseLButtonUp(int f, short x, short y) { poke("mouse", null); }
            public void mouseRButtonDown(int f, short x, short y) { poke("mouse", null); }
            public void mouseRButtonUp(int f, short x, short y) { poke("mouse", null); }
            public void mouseMButtonDown(int f, short x, short y) { poke("mouse", null); }
            public void mouseMButtonUp(int f, short x, short y) { poke("mouse", null); }
            public void mouseWheel(int f, short x, short y, int d) { poke("mouse", null); }
            public void update(float t, int f, short x, short y) { poke("update", null); }
            public void animationStart(IAnimation a) { poke("animation", a); }
            public void animationStop(IAnimation a) { poke("animation", a); }
            public void animationLoop(IAnimation a) { poke("animation", a); }
            public void animationOverrun(IAnimationURL a) { poke("animation", a); }
            public void animationEvent(IAnimation a, String name) { poke("animation", a); }
            public void downloadReady(INode o, int status) { poke("download", o); }
            public void downloadComplete(INode o, int status) { poke("download", o); }
            public void videoStart(IVideoURL v) { poke("video", v); }
            public void videoStop(IVideoURL v) { poke("video", v); }
            public void videoLoop(IVideoURL v) { poke("video", v); }
        });
        // The world's unimportant download (its picture) starts now, so that
        // its events come after the world's start.
        p.startUnimportantDownloads();
    }
}
