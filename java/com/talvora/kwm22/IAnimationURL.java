package com.talvora.kwm22;

/** A streamed animation. */
public interface IAnimationURL extends IAnimation {
    /** Tells whether the complete. */
    boolean getComplete();

    /** Tells whether the important. */
    boolean getImportant();

    /** Returns the preload, in seconds. */
    float getPreload();

    /** Tells whether the ready. */
    boolean getReady();

    /** Returns the URL. */
    String getURL();

    /** Sets the URL. */
    void setURL(String value);
}
