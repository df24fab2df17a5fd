package com.talvora.kwm22;

/** A group node that loads a world file from a URL and adopts its content as its children. */
public class Clipart extends Transform {
    /** Makes an unbound wrapper; the module makes the wrappers of live objects and sets their handle. */
    public Clipart() {}

    /** Tells whether the important. */
    public native boolean getImportant();

    /** Returns the URL. */
    public native String getURL();

    /** Tells whether the object is available. */
    public native boolean isAvailable();

    /** Sets the URL. */
    public native void setURL(String value);
}
