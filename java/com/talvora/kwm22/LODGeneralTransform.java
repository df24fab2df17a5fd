package com.talvora.kwm22;

/** A level-of-detail transform: draws the one child chosen for the viewing distance. */
public class LODGeneralTransform extends GeneralTransform {
    /** Makes an unbound wrapper; the module makes the ones that reach engine objects. */
    public LODGeneralTransform() {}

    /** Returns the child chosen for drawing at the last update, or null. */
    public native ISceneNode getCurrentLOD();

    /** Returns this transform's level-of-detail scale. */
    public native float getLODScale();

    /** Sets this transform's level-of-detail scale. */
    public native void setLODScale(float value);
}
