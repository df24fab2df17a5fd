package com.talvora.kwm22;

/** An image captured from the world through a camera. */
public interface IImageCapture extends IImage {
    /** Returns the camera the image is captured through, or null. */
    ICamera getCamera();

    /** Returns the height of the captured rectangle, in pixels. */
    int getClipRectHeight();

    /** Returns the left edge of the captured rectangle, in pixels. */
    int getClipRectLeft();

    /** Returns the top edge of the captured rectangle, in pixels. */
    int getClipRectTop();

    /** Returns the width of the captured rectangle, in pixels. */
    int getClipRectWidth();

    /** Returns the height of the image, in pixels. */
    int getHeight();

    /** Returns the type code, {@link NodeType#IMAGE_CAPTURE}. */
    int getType();

    /** Returns the width of the image, in pixels. */
    int getWidth();

    /** Tells whether the image can be drawn. */
    boolean isAvailable();

    /** Sets the camera the image is captured through. */
    void setCamera(ICamera camera);

    /** Sets the captured rectangle of the view, in pixels. */
    void setClipRect(int left, int top, int width, int height);

    /** Sets the size of the image, in pixels. */
    void setSize(int width, int height);

    /** Captures the image again. */
    void update();
}
