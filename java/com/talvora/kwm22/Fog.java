package com.talvora.kwm22;

/** Fog: its colour and its near and far levels. */
public class Fog extends SceneNode {
    /** Makes an unbound wrapper; the module makes the wrappers of live objects and sets their handle. */
    public Fog() {}

    /** Fogs background. */
    public native boolean fogsBackground();

    /** Returns the color as 0xRRGGBB. */
    public native int getColor();

    /** Returns the far level, 0 to 1. */
    public native float getFarLevel();

    /** Returns the near level, 0 to 1. */
    public native float getNearLevel();

    /** Sets the color as 0xRRGGBB. */
    public native void setColor(int value);

    /** Sets the far level, 0 to 1. */
    public native void setFarLevel(float value);

    /** Sets the fogs background. */
    public native void setFogsBackground(boolean on);

    /** Sets the near level, 0 to 1. */
    public native void setNearLevel(float value);
}
