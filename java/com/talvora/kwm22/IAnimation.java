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

    /** Adjust update time. */
    void adjustUpdateTime(float delta);

    /** Returns the anim end time, in seconds. */
    float getAnimEndTime();

    /** Returns the anim speed. */
    float getAnimSpeed();

    /** Returns the anim start time, in seconds. */
    float getAnimStartTime();

    /** Tells whether the bounce. */
    boolean getBounce();

    /** Returns the duration, in seconds. */
    float getDuration();

    /** Returns the event span, in seconds. */
    float getEventSpan(String name);

    /** Returns the event time, in seconds. */
    float getEventTime(String name);

    /** Returns the loops. */
    int getLoops();

    /** Returns the start time, in seconds. */
    float getStartTime();

    /** Returns the state. */
    int getState();

    /** Returns the type. */
    int getType();

    /** Returns the update time, in seconds. */
    float getUpdateTime();

    /** Tells whether the object is auto start. */
    boolean isAutoStart();

    /** Tells whether the object is running. */
    boolean isRunning();

    /** Pause. */
    void pause();

    /** Sets the anim end time, in seconds. */
    void setAnimEndTime(float value);

    /** Sets the anim speed. */
    void setAnimSpeed(float value);

    /** Sets the anim start time, in seconds. */
    void setAnimStartTime(float value);

    /** Sets the auto start. */
    void setAutoStart(boolean on);

    /** Sets the bounce. */
    void setBounce(boolean on);

    /** Sets the duration, in seconds. */
    void setDuration(float value);

    /** Sets the loops. */
    void setLoops(int value);

    /** Sets the start time, in seconds. */
    void setStartTime(float value);

    /** Sets the update time, in seconds. */
    void setUpdateTime(float value);

    /** Start. */
    void start();

    /** Stop. */
    void stop();

    /** Unpause. */
    void unpause();
}
