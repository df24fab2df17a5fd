import com.talvora.kwm22.*;

// Animation's natives on the showcase, whose animations start by themselves:
// the settings refused while one runs and read back unchanged, the control
// calls and their states, the settings of a stopped one read back.
public class AnimationCalls implements PageScript {
    static void check(boolean ok, String what) {
        if (!ok) throw new AssertionError(what);
    }

    static Throwable thrown(Runnable call) {
        try {
            call.run();
            return null;
        } catch (Throwable t) {
            return t;
        }
    }

    static void expect(Runnable call, String message, String what) {
        Throwable t = thrown(call);
        check(t != null, what + ": nothing posted, expected '" + message + "'");
        check(t.getClass() == IllegalArgumentException.class, what + ": " + t);
        check(message.equals(t.getMessage()), what + ": message '" + t.getMessage() + "', expected '" + message + "'");
    }

    static final String RUNNING = "Parameter can not be changed at the current time";
    static final String NOT_NEGATIVE = "Argument must be 0 or greater";
    static final String NO_EVENT = "The animation does not have an event of the specified name";

    // Every setting an animation has, as one comparable line.
    static String settings(Animation a) {
        return "autoStart " + a.isAutoStart() + " start " + a.getStartTime() + " loops " + a.getLoops() + " bounce "
                + a.getBounce() + " window " + a.getAnimStartTime() + ".." + a.getAnimEndTime() + " duration "
                + a.getDuration() + " speed " + a.getAnimSpeed();
    }

    public void start(KWMPlugin p) {
        World w = (World) p.getWorld();
        IAnimation found = w.findAnimation("Spin");
        check(found instanceof Animation && !(found instanceof AnimationURL), "Spin as an Animation: " + found);
        check(found == w.findAnimation("Spin"), "the same animation twice is the same object");
        Animation a = (Animation) found;
        check(a.getType() == NodeType.ANIMATION && a.getType() == 6, "type " + a.getType());
        check(new Animation().getType() == 6, "the type is the class's constant");

        // Spin started by itself: endless, window 0..9 at speed 1.
        check(a.isRunning() && a.getState() == 3, "running, state " + a.getState());
        check(a.getLoops() == 0 && a.getAnimStartTime() == 0f && a.getAnimEndTime() == 9f && a.getDuration() == 9f
                      && a.getAnimSpeed() == 1f && !a.getBounce(),
              "the world's settings: " + settings(a));
        final String before = settings(a);

        // While it runs, no setting changes.
        Runnable[] whileRunning = {
            () -> a.setLoops(2), () -> a.setAutoStart(true), () -> a.setBounce(true), () -> a.setStartTime(1f),
            () -> a.setAnimStartTime(1f), () -> a.setAnimEndTime(3f), () -> a.setDuration(3f),
            () -> a.setAnimSpeed(2f), () -> a.setAnimSpeed(-1f),
        };
        for (int i = 0; i < whileRunning.length; ++i) {
            expect(whileRunning[i], RUNNING, "setting " + i + " while running");
            check(settings(a).equals(before), "setting " + i + " changed " + settings(a));
        }
        // A negative value is refused first, before the state is looked at.
        Runnable[] negative = {
            () -> a.setStartTime(-1f), () -> a.setLoops(-1), () -> a.setAnimStartTime(-0.5f),
            () -> a.setAnimEndTime(-2f), () -> a.setDuration(-1f), () -> a.setStartTime(Float.NaN),
        };
        for (int i = 0; i < negative.length; ++i) {
            expect(negative[i], NOT_NEGATIVE, "negative " + i + " while running");
            check(settings(a).equals(before), "negative " + i + " changed " + settings(a));
        }
        expect(() -> new Animation().setLoops(-1), NOT_NEGATIVE, "setLoops(-1) on an empty wrapper");

        // Events: Spin has none, and "~" is never one.
        expect(() -> a.getEventTime("~"), NO_EVENT, "getEventTime(\"~\")");
        expect(() -> a.getEventSpan("~"), NO_EVENT, "getEventSpan(\"~\")");
        expect(() -> a.getEventSpan("nothing"), NO_EVENT, "getEventSpan(\"nothing\")");
        expect(() -> a.getEventTime(null), NO_EVENT, "getEventTime(null)");

        // Control: pause, unpause, stop; a call the state does not allow does
        // nothing and posts nothing.
        a.start();
        check(a.getState() == 3, "start while running changes nothing");
        a.pause();
        check(a.isRunning() && a.getState() == 2, "paused, state " + a.getState());
        a.pause();
        check(a.getState() == 2, "pause twice");
        a.unpause();
        check(a.getState() == 3, "unpaused, state " + a.getState());
        a.unpause();
        a.stop();
        check(!a.isRunning() && a.getState() == 1, "stopped, state " + a.getState());
        check(!a.isAutoStart(), "stopping clears auto-start");
        a.stop();
        a.pause();
        check(a.getState() == 1, "pause while stopped does nothing");

        // Stopped, a negative value is still refused and changes nothing.
        final String stopped = settings(a);
        for (int i = 0; i < negative.length; ++i) {
            expect(negative[i], NOT_NEGATIVE, "negative " + i + " while stopped");
            check(settings(a).equals(stopped), "negative " + i + " changed " + settings(a));
        }

        // Stopped: every setting is stored. Auto-start goes on last, with a
        // start time the world's clock is far from: turned on with the start
        // time of 0 it would start the animation at the next frame, and the
        // world renders on its own thread meanwhile.
        a.setLoops(2);
        a.setBounce(true);
        a.setStartTime(1000f);
        a.setAnimStartTime(1f);
        a.setDuration(4f);
        check(a.getAnimEndTime() == 5f && a.getDuration() == 4f, "duration moves the end: " + settings(a));
        a.setAnimEndTime(3f);
        check(a.getDuration() == 2f, "end 3: " + settings(a));
        a.setAnimSpeed(-2f);
        check(a.getAnimSpeed() == -2f, "a negative speed reads negative: " + a.getAnimSpeed());
        a.setAutoStart(true);
        check(settings(a).equals("autoStart true start 1000.0 loops 2 bounce true window 1.0..3.0 duration 2.0 speed -2.0"),
              "stored: " + settings(a));
        a.setAutoStart(false);
        check(!a.isAutoStart(), "auto-start off");
        a.setUpdateTime(-1f);
        a.setUpdateTime(Float.NaN);
        a.adjustUpdateTime(Float.NaN);
        a.setUpdateTime(0.5f);
        a.adjustUpdateTime(0.25f);

        a.start();
        check(a.isRunning() && a.getState() == 3, "started again");
        check(!a.isAutoStart(), "starting clears auto-start");
        expect(() -> a.setLoops(1), RUNNING, "setLoops on the restarted animation");
        check(a.getLoops() == 2, "loops kept: " + a.getLoops());

        // A wrapper that names no animation reads nothing and changes nothing.
        Animation none = new Animation();
        check(none.getState() == 0 && !none.isRunning() && none.getLoops() == 0, "an empty wrapper");
        none.start();
        none.setLoops(3);
        System.out.println("AnimationCalls: all checks passed");
    }
}
