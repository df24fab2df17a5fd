package com.talvora.kwm22;

/** A transform that turns its children towards the camera or a target node. */
public class BillBoardTransform extends GeneralTransform {
    /** Makes an unbound wrapper; the module makes the wrappers of live objects and sets their handle. */
    public BillBoardTransform() {}

    /** Returns the axis. */
    public native int getAxis();

    /** Returns the BB type. */
    public native int getBBType();

    /** Tells whether the flip. */
    public native boolean getFlip();

    /** Tells whether the paused. */
    public native boolean getPaused();

    /** Returns the target. */
    public native ISceneNode getTarget();

    /** Tells whether the track current camera. */
    public native boolean getTrackCurrentCamera();

    /** Sets the axis. */
    public native void setAxis(int value);

    /** Sets the BB type. */
    public native void setBBType(int value);

    /** Sets the flip. */
    public native void setFlip(boolean on);

    /** Sets the paused. */
    public native void setPaused(boolean on);

    /** Sets the roll, in degrees. */
    public native void setRoll(float value);

    /** Sets the target. */
    public native void setTarget(ISceneNode target);

    /** Sets the track current camera. */
    public native void setTrackCurrentCamera(boolean on);
}
