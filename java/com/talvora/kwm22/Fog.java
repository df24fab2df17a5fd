package com.talvora.kwm22;

/** Fog: its colour and its near and far levels. */
public class Fog extends SceneNode {
    /** Makes an unbound wrapper; the module makes the ones that reach engine objects. */
    public Fog() {}

    /** Tells whether the fog covers the background too. */
    public native boolean fogsBackground();

    /** Returns the fog colour as 0xRRGGBB. */
    public native int getColor();

    /** Returns the fog level at the far distance, 0 to 1. */
    public native float getFarLevel();

    /** Returns the fog level at the near distance, 0 to 1. */
    public native float getNearLevel();

    /** Sets the fog colour as 0xRRGGBB (the top byte is ignored). */
    public native void setColor(int rgb);

    /** Sets the fog level at the far distance; stored clamped to 0..1. */
    public native void setFarLevel(float value);

    /** Sets whether the fog covers the background too. */
    public native void setFogsBackground(boolean on);

    /** Sets the fog level at the near distance; stored clamped to 0..1. */
    public native void setNearLevel(float value);
}
