package com.talvora.kwm22;

/**
 * A video loaded from a URL and played onto the textures that use it, with its sound; times in
 * milliseconds.
 */
public class VideoURL extends Node implements IVideoURL {
    /** Makes an unbound wrapper; the module makes the ones that reach engine objects. */
    public VideoURL() {}

    /** Returns the balance, -10000 (left) to 10000 (right), in hundredths of a decibel. */
    public native int getBalance();

    /** Returns the playing position, in milliseconds. */
    public native int getCurrentTime();

    /** Tells whether the world waits for this download before it starts. */
    public native boolean getImportant();

    /** Returns the number of loops. */
    public native int getLoops();

    /** Returns the playing state. */
    public native int getState();

    /** Returns the length of the video, in milliseconds. */
    public native int getTotalTime();

    /** Returns the type code, {@link NodeType#VIDEO_URL}. */
    public native int getType();

    /** Returns the URL the content is loaded from, or null. */
    public native String getURL();

    /** Returns the volume, -10000 (silent) to 0 (full), in hundredths of a decibel. */
    public native int getVolume();

    /** Tells whether the image can be drawn. */
    public native boolean isAvailable();

    /** Tells whether the video is playing. */
    public native boolean isRunning();

    /** Pauses the video. */
    public native void pause();

    /** Sets the balance, -10000 (left) to 10000 (right), in hundredths of a decibel. */
    public native void setBalance(int value);

    /** Sets the playing position, in milliseconds (0 or more). */
    public native void setCurrentTime(int value);

    /** Sets the number of loops (0 or more). */
    public native void setLoops(int value);

    /** Replaces the URL and starts loading from it. */
    public native void setURL(String url);

    /** Sets the volume, -10000 (silent) to 0 (full), in hundredths of a decibel. */
    public native void setVolume(int value);

    /** Starts playing. */
    public native void start();

    /** Stops playing. */
    public native void stop();

    /** Resumes the paused video. */
    public native void unpause();
}
