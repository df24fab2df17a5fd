package com.talvora.kwm22;

/** A streamed animation. */
public interface IAnimationURL extends IAnimation {
    /** Tells whether all of the streamed data has arrived. */
    boolean getComplete();

    /** Tells whether the world waits for this download before it starts. */
    boolean getImportant();

    /**
     * Returns how much of the animation must have arrived before it counts as ready, in seconds.
     */
    float getPreload();

    /** Tells whether enough of the streamed data has arrived to play. */
    boolean getReady();

    /** Returns the URL the content is loaded from, or null. */
    String getURL();

    /** Replaces the URL and starts loading from it (only while stopped). */
    void setURL(String url);
}
