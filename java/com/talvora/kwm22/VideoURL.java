package com.talvora.kwm22;

/** A video loaded from a URL and played onto the textures that use it, with its sound; times in milliseconds. */
public class VideoURL extends Node implements IVideoURL {
    /** Makes an unbound wrapper; the module makes the wrappers of live objects and sets their handle. */
    public VideoURL() {}

    /** Returns the balance. */
    public native int getBalance();

    /** Returns the current time, in milliseconds. */
    public native int getCurrentTime();

    /** Tells whether the important. */
    public native boolean getImportant();

    /** Returns the loops. */
    public native int getLoops();

    /** Returns the state. */
    public native int getState();

    /** Returns the total time, in milliseconds. */
    public native int getTotalTime();

    /** Returns the type. */
    public native int getType();

    /** Returns the URL. */
    public native String getURL();

    /** Returns the volume. */
    public native int getVolume();

    /** Tells whether the object is available. */
    public native boolean isAvailable();

    /** Tells whether the object is running. */
    public native boolean isRunning();

    /** Pause. */
    public native void pause();

    /** Sets the balance. */
    public native void setBalance(int value);

    /** Sets the current time, in milliseconds. */
    public native void setCurrentTime(int value);

    /** Sets the loops. */
    public native void setLoops(int value);

    /** Sets the URL. */
    public native void setURL(String value);

    /** Sets the volume. */
    public native void setVolume(int value);

    /** Start. */
    public native void start();

    /** Stop. */
    public native void stop();

    /** Unpause. */
    public native void unpause();
}
