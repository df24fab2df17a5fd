package com.talvora.kwm22;

/** An image (PNG or JPEG) loaded from a URL. */
public class ImageURL extends Node implements IImage {
    /** Makes an unbound wrapper; the module makes the ones that reach engine objects. */
    public ImageURL() {}

    /** Tells whether the world waits for this download before it starts. */
    public native boolean getImportant();

    /** Returns the type code, {@link NodeType#IMAGE_URL}. */
    public native int getType();

    /** Returns the URL the content is loaded from, or null. */
    public native String getURL();

    /** Tells whether the image can be drawn. */
    public native boolean isAvailable();

    /** Replaces the URL and starts loading from it. */
    public native void setURL(String url);
}
