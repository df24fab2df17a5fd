package com.talvora.kwm22;

/** A group node that loads a world file from a URL and adopts its content as its children. */
public class Clipart extends Transform {
    /** Makes an unbound wrapper; the module makes the ones that reach engine objects. */
    public Clipart() {}

    /** Tells whether the world waits for this download before it starts. */
    public native boolean getImportant();

    /** Returns the URL the content is loaded from, or null. */
    public native String getURL();

    /** Tells whether the content has arrived and can be shown. */
    public native boolean isAvailable();

    /** Drops the content loaded from the previous URL and starts loading from this one. */
    public native void setURL(String url);
}
