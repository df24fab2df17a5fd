package com.talvora.kwm22;

/** An animation whose keys stream from a URL and which can start before they have all arrived. */
public class AnimationURL extends Animation implements IAnimationURL {
    /** Makes an unbound wrapper; the module makes the wrappers of live objects and sets their handle. */
    public AnimationURL() {}

    /** Adjust update time. */
    public native void adjustUpdateTime(float delta);

    /** Returns the anim end time, in seconds. */
    public native float getAnimEndTime();

    /** Returns the anim speed. */
    public native float getAnimSpeed();

    /** Returns the anim start time, in seconds. */
    public native float getAnimStartTime();

    /** Tells whether the bounce. */
    public native boolean getBounce();

    /** Tells whether the complete. */
    public native boolean getComplete();

    /** Returns the duration, in seconds. */
    public native float getDuration();

    /** Returns the event span, in seconds. */
    public native float getEventSpan(String name);

    /** Returns the event time, in seconds. */
    public native float getEventTime(String name);

    /** Tells whether the important. */
    public native boolean getImportant();

    /** Returns the loops. */
    public native int getLoops();

    /** Returns the preload, in seconds. */
    public native float getPreload();

    /** Tells whether the ready. */
    public native boolean getReady();

    /** Returns the start time, in seconds. */
    public native float getStartTime();

    /** Returns the state. */
    public native int getState();

    /** Returns the type. */
    public native int getType();

    /** Returns the update time, in seconds. */
    public native float getUpdateTime();

    /** Returns the URL. */
    public native String getURL();

    /** Tells whether the object is auto start. */
    public native boolean isAutoStart();

    /** Tells whether the object is running. */
    public native boolean isRunning();

    /** Pause. */
    public native void pause();

    /** Sets the anim end time, in seconds. */
    public native void setAnimEndTime(float value);

    /** Sets the anim speed. */
    public native void setAnimSpeed(float value);

    /** Sets the anim start time, in seconds. */
    public native void setAnimStartTime(float value);

    /** Sets the auto start. */
    public native void setAutoStart(boolean on);

    /** Sets the bounce. */
    public native void setBounce(boolean on);

    /** Sets the duration, in seconds. */
    public native void setDuration(float value);

    /** Sets the loops. */
    public native void setLoops(int value);

    /** Sets the start time, in seconds. */
    public native void setStartTime(float value);

    /** Sets the update time, in seconds. */
    public native void setUpdateTime(float value);

    /** Sets the URL. */
    public native void setURL(String value);

    /** Start. */
    public native void start();

    /** Stop. */
    public native void stop();

    /** Unpause. */
    public native void unpause();
}
