package com.talvora.kwm22;

/** The ambient light of a world: one colour that lights every surface evenly. */
public class AmbientLight extends SceneNode {
    /** Makes an unbound wrapper; the module makes the ones that reach engine objects. */
    public AmbientLight() {}

    /** Returns the ambient colour as 0xRRGGBB. */
    public native int getColor();

    /** Sets the ambient colour as 0xRRGGBB (the top byte is ignored). */
    public native void setColor(int rgb);
}
