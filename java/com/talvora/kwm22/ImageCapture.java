package com.talvora.kwm22;

/** An image captured from the world through a camera. */
public class ImageCapture extends Node implements IImageCapture {
    /** Makes an unbound wrapper; the module makes the ones that reach engine objects. */
    public ImageCapture() {}

    /** Returns the camera the image is captured through, or null. */
    public native ICamera getCamera();

    /** Returns the height of the captured rectangle, in pixels. */
    public native int getClipRectHeight();

    /** Returns the left edge of the captured rectangle, in pixels. */
    public native int getClipRectLeft();

    /** Returns the top edge of the captured rectangle, in pixels. */
    public native int getClipRectTop();

    /** Returns the width of the captured rectangle, in pixels. */
    public native int getClipRectWidth();

    /** Returns the height of the image, in pixels. */
    public native int getHeight();

    /** Returns the type code, {@link NodeType#IMAGE_CAPTURE}. */
    public native int getType();

    /** Returns the width of the image, in pixels. */
    public native int getWidth();

    /** Tells whether the image can be drawn. */
    public native boolean isAvailable();

    /** Sets the camera the image is captured through. */
    public native void setCamera(ICamera camera);

    /** Sets the captured rectangle of the view, in pixels. */
    public native void setClipRect(int left, int top, int width, int height);

    /** Sets the size of the image, in pixels. */
    public native void setSize(int width, int height);

    /** Captures the image again. */
    public native void update();
}
