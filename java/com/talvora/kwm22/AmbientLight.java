package com.talvora.kwm22;

/** The ambient light of a world: one colour that lights every surface evenly. */
public class AmbientLight extends SceneNode {
    /** Makes an unbound wrapper; the module makes the wrappers of live objects and sets their handle. */
    public AmbientLight() {}

    /** Returns the color as 0xRRGGBB. */
    public native int getColor();

    /** Sets the color as 0xRRGGBB. */
    public native void setColor(int value);
}
