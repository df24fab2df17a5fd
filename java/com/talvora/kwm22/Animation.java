package com.talvora.kwm22;

/**
 * An animation that plays a time window of keyed channels onto nodes and materials; times in
 * seconds.
 */
public class Animation extends Node implements IAnimation {
    /** Makes an unbound wrapper; the module makes the ones that reach engine objects. */
    public Animation() {}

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

    /** Returns the length of the time window (end minus start), in seconds. */
    public native float getDuration();

    /** Returns the length of the named event, in seconds. */
    public native float getEventSpan(String name);

    /** Returns the time of the named event, in seconds. */
    public native float getEventTime(String name);

    /** Returns the number of loops. */
    public native int getLoops();

    /** Returns the world time at which an auto-starting animation starts, in seconds. */
    public native float getStartTime();

    /**
     * Returns the state: {@code STATE_NOT_READY}, {@code STATE_STOPPED}, {@code STATE_PAUSED} or
     * {@code STATE_RUNNING}.
     */
    public native int getState();

    /** Returns the type code, {@link NodeType#ANIMATION}. */
    public native int getType();

    /** Returns the animation position, in seconds. */
    public native float getUpdateTime();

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

    /** Starts the animation at the current world time. */
    public native void start();

    /** Stops the animation. */
    public native void stop();

    /** Resumes the paused animation. */
    public native void unpause();
}
