import com.talvora.kwm22.*;
import java.util.function.Supplier;

// On the showcase's "Video" (restored running, 4 s with a tone): volume,
// balance, loops and position with their refusals, each leaving the video as
// it was; the control calls acting only from the states they are made for.
// The world's clock is held while the script runs, so positions are exact.
public class VideoCalls implements PageScript {
    interface Call {
        void run();
    }

    static void check(boolean ok, String what) {
        if (!ok) throw new AssertionError(what);
    }

    static void refused(String what, Call call, String message, Supplier<String> state) {
        String before = state.get();
        try {
            call.run();
        } catch (IllegalArgumentException e) {
            check(message.equals(e.getMessage()), what + ": message " + e.getMessage());
            check(before.equals(state.get()), what + ": changed\n" + before + "\n" + state.get());
            return;
        }
        throw new AssertionError(what + ": not refused");
    }

    public void start(KWMPlugin plugin) {
        World w = (World) plugin.getWorld();
        IImage image = w.findImage("Video");
        check(image instanceof VideoURL, "Video is a VideoURL: " + image);
        VideoURL v = (VideoURL) image;
        check(v.getType() == NodeType.VIDEO_URL, "type " + v.getType());
        check("screen.mpg".equals(v.getURL()) && v.getImportant(), "url and important flag");
        check(v.getState() == 3 && v.isRunning(), "restored running: " + v.getState());
        check(v.isAvailable(), "a picture has arrived");
        check(v.getTotalTime() >= 4000 && v.getTotalTime() < 4100, "4 s and the sound's last block: " + v.getTotalTime());
        check(v.getLoops() == 0, "endless");

        Supplier<String> state = () -> v.getVolume() + " " + v.getBalance() + " " + v.getLoops() + " "
                + v.getCurrentTime() + " " + v.getState();
        String volume = "Video volume must be in the range -10,000 to 0 inclusive";
        String balance = "Video balance must be in the range -10,000 to 10,000 inclusive";
        String negative = "Argument must be 0 or greater";
        v.setVolume(-10000);
        check(v.getVolume() == -10000, "the bottom of the volume range is accepted: " + v.getVolume());
        refused("setVolume(1)", () -> v.setVolume(1), volume, state);
        refused("setVolume(-10001)", () -> v.setVolume(-10001), volume, state);
        v.setVolume(0);
        check(v.getVolume() == 0, "full volume");
        refused("setBalance(10001)", () -> v.setBalance(10001), balance, state);
        refused("setBalance(-10001)", () -> v.setBalance(-10001), balance, state);
        for (int b : new int[] {-10000, 10000, 0}) {
            v.setBalance(b);
            check(v.getBalance() == b, "balance " + b + " -> " + v.getBalance());
        }
        refused("setLoops(-1)", () -> v.setLoops(-1), negative, state);
        v.setLoops(2);
        check(v.getLoops() == 2, "two loops");
        v.setLoops(0);
        refused("setCurrentTime(-1)", () -> v.setCurrentTime(-1), negative, state);

        // Control, from each state.
        v.pause();
        check(v.getState() == 2 && !v.isRunning(), "paused: " + v.getState());
        v.pause();
        check(v.getState() == 2, "pausing a paused video does nothing");
        v.setCurrentTime(1000);
        check(v.getCurrentTime() == 1000, "moved while paused: " + v.getCurrentTime());
        v.setCurrentTime(5000);
        check(v.getCurrentTime() == 1000, "past the end changes nothing: " + v.getCurrentTime());
        v.unpause();
        check(v.getState() == 3 && v.getCurrentTime() == 1000, "running on from 1 s: " + v.getCurrentTime());
        v.stop();
        check(v.getState() == 1, "stopped");
        v.unpause();
        v.pause();
        check(v.getState() == 1, "a stopped video neither pauses nor unpauses");
        v.stop();
        check(v.getState() == 1, "stopping again does nothing");
        v.start();
        check(v.getState() == 3 && v.getCurrentTime() == 0, "started from the beginning: " + v.getCurrentTime());

        VideoURL unbound = new VideoURL();
        unbound.start();
        unbound.setVolume(-5);
        check(unbound.getState() == 0 && unbound.getVolume() == 0 && unbound.getURL() == null && !unbound.isAvailable(),
                "an unbound wrapper reads nothing");
        check(unbound.getType() == NodeType.VIDEO_URL, "the type is the class's");

        // A new file: the old one is closed at once and the new one requested.
        v.setURL("screen.mpg?again");
        check("screen.mpg?again".equals(v.getURL()), "the new URL");
        check(v.isAvailable(), "the last picture stays until the new file's first");
        System.out.println("VideoCalls: all checks passed");
    }
}
