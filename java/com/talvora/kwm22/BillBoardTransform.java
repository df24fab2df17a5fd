package com.talvora.kwm22;

/** A transform that turns its children towards the camera or a target node. */
public class BillBoardTransform extends GeneralTransform {
    /** Makes an unbound wrapper; the module makes the ones that reach engine objects. */
    public BillBoardTransform() {}

    /** Returns the axis the billboard turns about. */
    public native int getAxis();

    /** Returns the billboard type. */
    public native int getBBType();

    /** Tells whether the billboard faces away from its target. */
    public native boolean getFlip();

    /** Tells whether the billboard has stopped turning. */
    public native boolean getPaused();

    /** Returns the node the billboard turns towards, or null. */
    public native ISceneNode getTarget();

    /** Tells whether the billboard turns towards the current camera. */
    public native boolean getTrackCurrentCamera();

    /** Sets the axis the billboard turns about. */
    public native void setAxis(int value);

    /** Sets the billboard type. */
    public native void setBBType(int value);

    /** Sets whether the billboard faces away from its target. */
    public native void setFlip(boolean on);

    /** Stops (true, which also clears the target) or resumes the billboard's turning. */
    public native void setPaused(boolean on);

    /** Sets the roll about the facing direction, in degrees. */
    public native void setRoll(float value);

    /** Makes the billboard turn towards this node. */
    public native void setTarget(ISceneNode target);

    /**
     * Makes the billboard turn towards the current camera (true, which also clears the target) or
     * not.
     */
    public native void setTrackCurrentCamera(boolean on);
}
