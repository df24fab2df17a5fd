package com.talvora.kwm22;

/** A camera: zoom, clipping planes, shears and the range of the fog effect. */
public class Camera extends SceneNode implements ICamera {
    /** Makes an unbound wrapper; the module makes the ones that reach engine objects. */
    public Camera() {}

    /** Returns the distance of the back clipping plane, in world units. */
    public native float getBack();

    /** Returns the far distance of the fog effect, in world units. */
    public native float getEnvEffectFar();

    /** Returns the near distance of the fog effect, in world units. */
    public native float getEnvEffectNear();

    /** Returns the distance of the front clipping plane, in world units. */
    public native float getFront();

    /** Tells whether the projection corrects for the view's aspect ratio. */
    public native boolean getNormalizeAspect();

    /** Returns the horizontal shear of the projection. */
    public native float getXShear();

    /** Returns the vertical shear of the projection. */
    public native float getYShear();

    /** Returns the zoom (greater than 0). */
    public native float getZoom();

    /** Projects a world point into the view and returns it as a new vector. */
    public native IVector3D projectWorldPoint(IVector3D point);

    /** Sets the distance of the back clipping plane, in world units (greater than 0). */
    public native void setBack(float value);

    /** Sets the far distance of the fog effect, in world units. */
    public native void setEnvEffectFar(float value);

    /** Sets the near distance of the fog effect, in world units; the far distance stays. */
    public native void setEnvEffectNear(float value);

    /**
     * Sets the distance of the front clipping plane, in world units (greater than 0); the back
     * plane stays.
     */
    public native void setFront(float value);

    /** Sets whether the projection corrects for the view's aspect ratio. */
    public native void setNormalizeAspect(boolean on);

    /** Sets the horizontal shear of the projection. */
    public native void setXShear(float value);

    /** Sets both shears of the projection. */
    public native void setXYShear(float xShear, float yShear);

    /** Sets the vertical shear of the projection. */
    public native void setYShear(float value);

    /** Sets the zoom (greater than 0). */
    public native void setZoom(float value);
}
