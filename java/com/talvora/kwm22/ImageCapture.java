package com.talvora.kwm22;

/** An image captured from the world through a camera. */
public class ImageCapture extends Node implements IImageCapture {
    /** Makes an unbound wrapper; the module makes the wrappers of live objects and sets their handle. */
    public ImageCapture() {}

    /** Returns the camera. */
    public native ICamera getCamera();

    /** Returns the clip rect height. */
    public native int getClipRectHeight();

    /** Returns the clip rect left. */
    public native int getClipRectLeft();

    /** Returns the clip rect top. */
    public native int getClipRectTop();

    /** Returns the clip rect width. */
    public native int getClipRectWidth();

    /** Returns the height. */
    public native int getHeight();

    /** Returns the type. */
    public native int getType();

    /** Returns the width. */
    public native int getWidth();

    /** Tells whether the object is available. */
    public native boolean isAvailable();

    /** Sets the camera. */
    public native void setCamera(ICamera camera);

    /** Sets the clip rect. */
    public native void setClipRect(int left, int top, int width, int height);

    /** Sets the size. */
    public native void setSize(int width, int height);

    /** Update. */
    public native void update();
}
