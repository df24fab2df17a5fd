package com.talvora.kwm22;

/** An animation; times in seconds. */
public interface IAnimation extends INode {
    /** {@link #getState()}: a streamed animation whose data is not yet usable. */
    int STATE_NOT_READY = 0;
    /** {@link #getState()}: stopped. */
    int STATE_STOPPED = 1;
    /** {@link #getState()}: paused. */
    int STATE_PAUSED = 2;
    /** {@link #getState()}: running. */
    int STATE_RUNNING = 3;

    /** Moves the animation position by delta, in seconds. */
    void adjustUpdateTime(float delta);

    /** Returns the end of the animation's time window, in seconds. */
    float getAnimEndTime();

    /** Returns the playing speed; negative when the animation runs in reverse. */
    float getAnimSpeed();

    /** Returns the start of the animation's time window, in seconds. */
    float getAnimStartTime();

    /** Tells whether each loop plays forward and then back. */
    boolean getBounce();

    /** Returns the length of the time window (end minus start), in seconds. */
    float getDuration();

    /** Returns the length of the named event, in seconds. */
    float getEventSpan(String name);

    /** Returns the time of the named event, in seconds. */
    float getEventTime(String name);

    /** Returns the number of loops. */
    int getLoops();

    /** Returns the world time at which an auto-starting animation starts, in seconds. */
    float getStartTime();

    /**
     * Returns the state: {@code STATE_NOT_READY}, {@code STATE_STOPPED}, {@code STATE_PAUSED} or
     * {@code STATE_RUNNING}.
     */
    int getState();

    /** Returns the type code: {@link NodeType#ANIMATION} or {@link NodeType#ANIMATION_URL}. */
    int getType();

    /** Returns the animation position, in seconds. */
    float getUpdateTime();

    /** Tells whether the animation starts by itself at its start time. */
    boolean isAutoStart();

    /** Tells whether the animation is running (paused included). */
    boolean isRunning();

    /** Pauses the running animation. */
    void pause();

    /** Sets the end of the time window, in seconds (0 or more; only while stopped). */
    void setAnimEndTime(float value);

    /** Sets the playing speed; negative runs in reverse (only while stopped). */
    void setAnimSpeed(float value);

    /** Sets the start of the time window, in seconds (0 or more; only while stopped). */
    void setAnimStartTime(float value);

    /** Sets whether the animation starts by itself at its start time (only while stopped). */
    void setAutoStart(boolean on);

    /** Sets whether each loop plays forward and then back (only while stopped). */
    void setBounce(boolean on);

    /** Sets the length of the time window, in seconds (0 or more; only while stopped). */
    void setDuration(float value);

    /** Sets the number of loops (0 or more; only while stopped). */
    void setLoops(int value);

    /**
     * Sets the world time at which an auto-starting animation starts, in seconds (0 or more; only
     * while stopped).
     */
    void setStartTime(float value);

    /** Sets the animation position, in seconds; a negative time is ignored. */
    void setUpdateTime(float value);

    /** Starts the animation at the current world time. */
    void start();

    /** Stops the animation. */
    void stop();

    /** Resumes the paused animation. */
    void unpause();
}
