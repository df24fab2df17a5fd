package com.talvora.kwm22;

/** An image (PNG or JPEG) loaded from a URL. */
public class ImageURL extends Node implements IImage {
    /** Makes an unbound wrapper; the module makes the wrappers of live objects and sets their handle. */
    public ImageURL() {}

    /** Tells whether the important. */
    public native boolean getImportant();

    /** Returns the type. */
    public native int getType();

    /** Returns the URL. */
    public native String getURL();

    /** Tells whether the object is available. */
    public native boolean isAvailable();

    /** Sets the URL. */
    public native void setURL(String value);
}
