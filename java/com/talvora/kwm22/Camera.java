package com.talvora.kwm22;

/** A camera: zoom, clipping planes, shears and the range of the fog effect. */
public class Camera extends SceneNode implements ICamera {
    /** Makes an unbound wrapper; the module makes the wrappers of live objects and sets their handle. */
    public Camera() {}

    /** Returns the back. */
    public native float getBack();

    /** Returns the env effect far. */
    public native float getEnvEffectFar();

    /** Returns the env effect near. */
    public native float getEnvEffectNear();

    /** Returns the front. */
    public native float getFront();

    /** Tells whether the normalize aspect. */
    public native boolean getNormalizeAspect();

    /** Returns the x shear. */
    public native float getXShear();

    /** Returns the y shear. */
    public native float getYShear();

    /** Returns the zoom. */
    public native float getZoom();

    /** Project world point. */
    public native IVector3D projectWorldPoint(IVector3D point);

    /** Sets the back. */
    public native void setBack(float value);

    /** Sets the env effect far. */
    public native void setEnvEffectFar(float value);

    /** Sets the env effect near. */
    public native void setEnvEffectNear(float value);

    /** Sets the front. */
    public native void setFront(float value);

    /** Sets the normalize aspect. */
    public native void setNormalizeAspect(boolean on);

    /** Sets the x shear. */
    public native void setXShear(float value);

    /** Sets the XY shear. */
    public native void setXYShear(float xShear, float yShear);

    /** Sets the y shear. */
    public native void setYShear(float value);

    /** Sets the zoom. */
    public native void setZoom(float value);
}
