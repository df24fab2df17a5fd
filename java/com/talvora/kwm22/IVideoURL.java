package com.talvora.kwm22;

/** A video image; times in milliseconds. */
public interface IVideoURL extends IImage {
    /** Returns the balance. */
    int getBalance();

    /** Returns the current time, in milliseconds. */
    int getCurrentTime();

    /** Tells whether the important. */
    boolean getImportant();

    /** Returns the loops. */
    int getLoops();

    /** Returns the state. */
    int getState();

    /** Returns the total time, in milliseconds. */
    int getTotalTime();

    /** Returns the type. */
    int getType();

    /** Returns the URL. */
    String getURL();

    /** Returns the volume. */
    int getVolume();

    /** Tells whether the object is available. */
    boolean isAvailable();

    /** Tells whether the object is running. */
    boolean isRunning();

    /** Pause. */
    void pause();

    /** Sets the balance. */
    void setBalance(int value);

    /** Sets the current time, in milliseconds. */
    void setCurrentTime(int value);

    /** Sets the loops. */
    void setLoops(int value);

    /** Sets the URL. */
    void setURL(String value);

    /** Sets the volume. */
    void setVolume(int value);

    /** Start. */
    void start();

    /** Stop. */
    void stop();

    /** Unpause. */
    void unpause();
}
