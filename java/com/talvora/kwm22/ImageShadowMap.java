package com.talvora.kwm22;

/** A shadow map: the soft shadows that shadow-casting lights throw onto a shadow plane. */
public class ImageShadowMap extends Node implements IImage {
    /** Makes an unbound wrapper; the module makes the ones that reach engine objects. */
    public ImageShadowMap() {}

    /** Tells whether the shadow map is recomputed after every world update. */
    public native boolean getAutoUpdate();

    /** Returns the blur of the shadows, in pixels. */
    public native int getBlur();

    /** Returns the height of the shadow map, in pixels. */
    public native int getHeight();

    /** Returns the shadow plane the shadows fall on, or null. */
    public native IGeometry getShadowPlane();

    /** Returns the type code, {@link NodeType#IMAGE_SHADOW_MAP}. */
    public native int getType();

    /** Returns the width of the shadow map, in pixels. */
    public native int getWidth();

    /** Tells whether the image can be drawn. */
    public native boolean isAvailable();

    /**
     * Sets whether the shadow map is recomputed after every world update (otherwise only on {@link
     * #update()}).
     */
    public native void setAutoUpdate(boolean on);

    /** Sets the blur of the shadows, in pixels (0 or more). */
    public native void setBlur(int value);

    /** Sets the height of the shadow map, in pixels (0 or more). */
    public native void setHeight(int value);

    /** Sets the shadow plane the shadows fall on (a shadow-receiving plane). */
    public native void setShadowPlane(IGeometry plane);

    /** Sets the width of the shadow map, in pixels (0 or more). */
    public native void setWidth(int value);

    /** Asks for the shadow map to be recomputed once. */
    public native void update();
}
