import com.talvora.kwm22.*;
import java.util.concurrent.atomic.AtomicReference;

// Two script threads at once drive the showcase's video (which takes no world
// lock) while it plays, and change the plasma and the sign (which take it)
// while the world updates and draws them. Whatever the interleaving, every
// answer stays within what the calls allow.
public class ImageThreads implements PageScript {
    static void check(boolean ok, String what) {
        if (!ok) throw new AssertionError(what);
    }

    public void start(KWMPlugin plugin) throws Exception {
        World w = (World) plugin.getWorld();
        VideoURL v = (VideoURL) w.findImage("Video");
        ImagePlasma lava = (ImagePlasma) w.findImage("Lava");
        ImageText sign = (ImageText) w.findImage("Greeting");
        int total = v.getTotalTime();
        AtomicReference<Throwable> failure = new AtomicReference<>();
        Thread[] threads = new Thread[2];
        for (int n = 0; n < threads.length; n++) {
            final int id = n;
            threads[n] = new Thread(() -> {
                try {
                    for (int i = 0; i < 40; i++) {
                        if ((i + id) % 2 == 0) v.pause(); else v.unpause();
                        int state = v.getState();
                        check(state == 2 || state == 3, "state " + state);
                        int at = v.getCurrentTime();
                        check(at >= 0 && at <= total, "position " + at);
                        check(v.isAvailable(), "a picture");
                        v.setVolume(-10 * i);
                        int volume = v.getVolume();
                        check(volume <= 0 && volume >= -1000, "volume " + volume);
                        lava.setSeed(id * 1000 + i);
                        sign.setText("thread " + id + " call " + i);
                        check(lava.getSubdivHoriz() == 7, "the plasma's size stays");
                    }
                } catch (Throwable t) {
                    failure.compareAndSet(null, t);
                }
            });
            threads[n].start();
        }
        for (Thread t : threads) t.join();
        if (failure.get() != null) throw new AssertionError(failure.get());
        v.unpause();
        check(v.getState() == 3, "running at the end");
        System.out.println("ImageThreads: all checks passed");
    }
}
