package com.talvora.kwm22;

/** A video image; times in milliseconds. */
public interface IVideoURL extends IImage {
    /** Returns the balance, -10000 (left) to 10000 (right), in hundredths of a decibel. */
    int getBalance();

    /** Returns the playing position, in milliseconds. */
    int getCurrentTime();

    /** Tells whether the world waits for this download before it starts. */
    boolean getImportant();

    /** Returns the number of loops. */
    int getLoops();

    /** Returns the playing state. */
    int getState();

    /** Returns the length of the video, in milliseconds. */
    int getTotalTime();

    /** Returns the type code, {@link NodeType#VIDEO_URL}. */
    int getType();

    /** Returns the URL the content is loaded from, or null. */
    String getURL();

    /** Returns the volume, -10000 (silent) to 0 (full), in hundredths of a decibel. */
    int getVolume();

    /** Tells whether the image can be drawn. */
    boolean isAvailable();

    /** Tells whether the video is playing. */
    boolean isRunning();

    /** Pauses the video. */
    void pause();

    /** Sets the balance, -10000 (left) to 10000 (right), in hundredths of a decibel. */
    void setBalance(int value);

    /** Sets the playing position, in milliseconds (0 or more). */
    void setCurrentTime(int value);

    /** Sets the number of loops (0 or more). */
    void setLoops(int value);

    /** Replaces the URL and starts loading from it. */
    void setURL(String url);

    /** Sets the volume, -10000 (silent) to 0 (full), in hundredths of a decibel. */
    void setVolume(int value);

    /** Starts playing. */
    void start();

    /** Stops playing. */
    void stop();

    /** Resumes the paused video. */
    void unpause();
}
