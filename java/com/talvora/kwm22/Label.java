package com.talvora.kwm22;

/** A two-dimensional label drawn over the scene, attached to a point, with an optional line to its target. */
public class Label extends SceneNode {
    /** Makes an unbound wrapper; the module makes the wrappers of live objects and sets their handle. */
    public Label() {}

    /** Returns the alignment. */
    public native int getAlignment();

    /** Returns the attach mode. */
    public native int getAttachMode();

    /** Returns the line color as 0xAARRGGBB. */
    public native int getLineColor();

    /** Returns the line mode. */
    public native int getLineMode();

    /** Returns the line width. */
    public native int getLineWidth();

    /** Returns the offset2 d as a new vector. */
    public native IVector3D getOffset2D();

    /** Returns the offset3 d as a new vector. */
    public native IVector3D getOffset3D();

    /** Returns the size as a new vector. */
    public native IVector3D getSize();

    /** Returns the target offset2 d as a new vector. */
    public native IVector3D getTargetOffset2D();

    /** Returns the target offset3 d as a new vector. */
    public native IVector3D getTargetOffset3D();

    /** Sets the alignment. */
    public native void setAlignment(int value);

    /** Sets the attach mode. */
    public native void setAttachMode(int value);

    /** Sets the line color as 0xAARRGGBB. */
    public native void setLineColor(int value);

    /** Sets the line mode. */
    public native void setLineMode(int value);

    /** Sets the line width. */
    public native void setLineWidth(int value);

    /** Sets the offset2 d. */
    public native void setOffset2D(IVector3D v);

    /** Sets the offset2 DXY. */
    public native void setOffset2DXY(int x, int y);

    /** Sets the offset3 d. */
    public native void setOffset3D(IVector3D v);

    /** Sets the offset3 DXYZ. */
    public native void setOffset3DXYZ(float x, float y, float z);

    /** Sets the size. */
    public native void setSize(IVector3D v);

    /** Sets the size from its two components. */
    public native void setSizeXY(int width, int height);

    /** Sets the target offset2 d. */
    public native void setTargetOffset2D(IVector3D v);

    /** Sets the target offset2 DXY. */
    public native void setTargetOffset2DXY(int x, int y);

    /** Sets the target offset3 d. */
    public native void setTargetOffset3D(IVector3D v);

    /** Sets the target offset3 DXYZ. */
    public native void setTargetOffset3DXYZ(float x, float y, float z);
}
