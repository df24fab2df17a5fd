package com.talvora.kwm22;

/** An animation whose keys stream from a URL and which can start before they have all arrived. */
public class AnimationURL extends Animation implements IAnimationURL {
    /** Makes an unbound wrapper; the module makes the ones that reach engine objects. */
    public AnimationURL() {}

    /** Moves the animation position by delta, in seconds. */
    public native void adjustUpdateTime(float delta);

    /** Returns the end of the animation's time window, in seconds. */
    public native float getAnimEndTime();

    /** Returns the playing speed; negative when the animation runs in reverse. */
    public native float getAnimSpeed();

    /** Returns the start of the animation's time window, in seconds. */
    public native float getAnimStartTime();

    /** Tells whether each loop plays forward and then back. */
    public native boolean getBounce();

    /** Tells whether all of the streamed data has arrived. */
    public native boolean getComplete();

    /** Returns the length of the time window (end minus start), in seconds. */
    public native float getDuration();

    /** Returns the length of the named event, in seconds. */
    public native float getEventSpan(String name);

    /** Returns the time of the named event, in seconds. */
    public native float getEventTime(String name);

    /** Tells whether the world waits for this download before it starts. */
    public native boolean getImportant();

    /** Returns the number of loops. */
    public native int getLoops();

    /**
     * Returns how much of the animation must have arrived before it counts as ready, in seconds.
     */
    public native float getPreload();

    /** Tells whether enough of the streamed data has arrived to play. */
    public native boolean getReady();

    /** Returns the world time at which an auto-starting animation starts, in seconds. */
    public native float getStartTime();

    /**
     * Returns the state: {@code STATE_NOT_READY}, {@code STATE_STOPPED}, {@code STATE_PAUSED} or
     * {@code STATE_RUNNING}.
     */
    public native int getState();

    /** Returns the type code, {@link NodeType#ANIMATION_URL}. */
    public native int getType();

    /** Returns the animation position, in seconds. */
    public native float getUpdateTime();

    /** Returns the URL the content is loaded from, or null. */
    public native String getURL();

    /** Tells whether the animation starts by itself at its start time. */
    public native boolean isAutoStart();

    /** Tells whether the animation is running (paused included). */
    public native boolean isRunning();

    /** Pauses the running animation. */
    public native void pause();

    /** Sets the end of the time window, in seconds (0 or more; only while stopped). */
    public native void setAnimEndTime(float value);

    /** Sets the playing speed; negative runs in reverse (only while stopped). */
    public native void setAnimSpeed(float value);

    /** Sets the start of the time window, in seconds (0 or more; only while stopped). */
    public native void setAnimStartTime(float value);

    /** Sets whether the animation starts by itself at its start time (only while stopped). */
    public native void setAutoStart(boolean on);

    /** Sets whether each loop plays forward and then back (only while stopped). */
    public native void setBounce(boolean on);

    /** Sets the length of the time window, in seconds (0 or more; only while stopped). */
    public native void setDuration(float value);

    /** Sets the number of loops (0 or more; only while stopped). */
    public native void setLoops(int value);

    /**
     * Sets the world time at which an auto-starting animation starts, in seconds (0 or more; only
     * while stopped).
     */
    public native void setStartTime(float value);

    /** Sets the animation position, in seconds; a negative time is ignored. */
    public native void setUpdateTime(float value);

    /** Replaces the URL and starts loading from it (only while stopped). */
    public native void setURL(String url);

    /** Starts the animation at the current world time. */
    public native void start();

    /** Stops the animation. */
    public native void stop();

    /** Resumes the paused animation. */
    public native void unpause();
}
