package com.talvora.kwm22;

/**
 * A two-dimensional label drawn over the scene, attached to a point, with an optional line to its
 * target.
 */
public class Label extends SceneNode {
    /** Makes an unbound wrapper; the module makes the ones that reach engine objects. */
    public Label() {}

    /** Returns how the label is aligned to its attachment point. */
    public native int getAlignment();

    /** Returns how the label is attached to the scene. */
    public native int getAttachMode();

    /** Returns the colour of the line to the target as 0xAARRGGBB. */
    public native int getLineColor();

    /** Returns how the line to the target is drawn. */
    public native int getLineMode();

    /** Returns the width of the line to the target, in pixels. */
    public native int getLineWidth();

    /** Returns the label's offset on the screen, in pixels, as a new vector (z = 0). */
    public native IVector3D getOffset2D();

    /** Returns the label's offset in the scene, in world units, as a new vector. */
    public native IVector3D getOffset3D();

    /** Returns the label's size, in pixels, as a new vector (z = 0). */
    public native IVector3D getSize();

    /** Returns the target's offset on the screen, in pixels, as a new vector (z = 0). */
    public native IVector3D getTargetOffset2D();

    /** Returns the target's offset in the scene, in world units, as a new vector. */
    public native IVector3D getTargetOffset3D();

    /** Sets how the label is aligned to its attachment point. */
    public native void setAlignment(int value);

    /** Sets how the label is attached to the scene. */
    public native void setAttachMode(int value);

    /** Sets the colour of the line to the target as 0xAARRGGBB. */
    public native void setLineColor(int argb);

    /** Sets how the line to the target is drawn. */
    public native void setLineMode(int value);

    /** Sets the width of the line to the target, in pixels. */
    public native void setLineWidth(int value);

    /** Sets the label's offset on the screen, in pixels (z is ignored). */
    public native void setOffset2D(IVector3D v);

    /** Sets the label's offset on the screen, in pixels. */
    public native void setOffset2DXY(int x, int y);

    /** Sets the label's offset in the scene, in world units. */
    public native void setOffset3D(IVector3D v);

    /** Sets the label's offset in the scene from its three components, in world units. */
    public native void setOffset3DXYZ(float x, float y, float z);

    /** Sets the label's size, in pixels (z is ignored). */
    public native void setSize(IVector3D v);

    /** Sets the label's size, in pixels. */
    public native void setSizeXY(int width, int height);

    /** Sets the target's offset on the screen, in pixels (z is ignored). */
    public native void setTargetOffset2D(IVector3D v);

    /** Sets the target's offset on the screen, in pixels. */
    public native void setTargetOffset2DXY(int x, int y);

    /** Sets the target's offset in the scene, in world units. */
    public native void setTargetOffset3D(IVector3D v);

    /** Sets the target's offset in the scene from its three components, in world units. */
    public native void setTargetOffset3DXYZ(float x, float y, float z);
}
