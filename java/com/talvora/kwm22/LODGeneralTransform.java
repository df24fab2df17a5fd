package com.talvora.kwm22;

/** A level-of-detail transform: draws the one child chosen for the viewing distance. */
public class LODGeneralTransform extends GeneralTransform {
    /** Makes an unbound wrapper; the module makes the wrappers of live objects and sets their handle. */
    public LODGeneralTransform() {}

    /** Returns the current LOD. */
    public native ISceneNode getCurrentLOD();

    /** Returns the LOD scale. */
    public native float getLODScale();

    /** Sets the LOD scale. */
    public native void setLODScale(float value);
}
