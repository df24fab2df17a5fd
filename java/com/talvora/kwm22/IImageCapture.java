package com.talvora.kwm22;

/** An image captured from the world through a camera. */
public interface IImageCapture extends IImage {
    /** Returns the camera. */
    ICamera getCamera();

    /** Returns the clip rect height. */
    int getClipRectHeight();

    /** Returns the clip rect left. */
    int getClipRectLeft();

    /** Returns the clip rect top. */
    int getClipRectTop();

    /** Returns the clip rect width. */
    int getClipRectWidth();

    /** Returns the height. */
    int getHeight();

    /** Returns the type. */
    int getType();

    /** Returns the width. */
    int getWidth();

    /** Tells whether the object is available. */
    boolean isAvailable();

    /** Sets the camera. */
    void setCamera(ICamera camera);

    /** Sets the clip rect. */
    void setClipRect(int left, int top, int width, int height);

    /** Sets the size. */
    void setSize(int width, int height);

    /** Update. */
    void update();
}
