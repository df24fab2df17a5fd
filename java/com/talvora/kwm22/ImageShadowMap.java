package com.talvora.kwm22;

/** A shadow map: the soft shadows that shadow-casting lights throw onto a shadow plane. */
public class ImageShadowMap extends Node implements IImage {
    /** Makes an unbound wrapper; the module makes the wrappers of live objects and sets their handle. */
    public ImageShadowMap() {}

    /** Tells whether the auto update. */
    public native boolean getAutoUpdate();

    /** Returns the blur. */
    public native int getBlur();

    /** Returns the height. */
    public native int getHeight();

    /** Returns the shadow plane. */
    public native IGeometry getShadowPlane();

    /** Returns the type. */
    public native int getType();

    /** Returns the width. */
    public native int getWidth();

    /** Tells whether the object is available. */
    public native boolean isAvailable();

    /** Sets the auto update. */
    public native void setAutoUpdate(boolean on);

    /** Sets the blur. */
    public native void setBlur(int value);

    /** Sets the height. */
    public native void setHeight(int value);

    /** Sets the shadow plane. */
    public native void setShadowPlane(IGeometry plane);

    /** Sets the width. */
    public native void setWidth(int value);

    /** Update. */
    public native void update();
}
