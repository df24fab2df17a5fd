package com.talvora.kwm22;

/** A camera. */
public interface ICamera extends ISceneNode {
    /** Returns the distance of the back clipping plane, in world units. */
    float getBack();

    /** Returns the far distance of the fog effect, in world units. */
    float getEnvEffectFar();

    /** Returns the near distance of the fog effect, in world units. */
    float getEnvEffectNear();

    /** Returns the distance of the front clipping plane, in world units. */
    float getFront();

    /** Tells whether the projection corrects for the view's aspect ratio. */
    boolean getNormalizeAspect();

    /** Returns the horizontal shear of the projection. */
    float getXShear();

    /** Returns the vertical shear of the projection. */
    float getYShear();

    /** Returns the zoom (greater than 0). */
    float getZoom();

    /** Projects a world point into the view and returns it as a new vector. */
    IVector3D projectWorldPoint(IVector3D point);

    /** Sets the distance of the back clipping plane, in world units (greater than 0). */
    void setBack(float value);

    /** Sets the far distance of the fog effect, in world units. */
    void setEnvEffectFar(float value);

    /** Sets the near distance of the fog effect, in world units; the far distance stays. */
    void setEnvEffectNear(float value);

    /**
     * Sets the distance of the front clipping plane, in world units (greater than 0); the back
     * plane stays.
     */
    void setFront(float value);

    /** Sets whether the projection corrects for the view's aspect ratio. */
    void setNormalizeAspect(boolean on);

    /** Sets the horizontal shear of the projection. */
    void setXShear(float value);

    /** Sets both shears of the projection. */
    void setXYShear(float xShear, float yShear);

    /** Sets the vertical shear of the projection. */
    void setYShear(float value);

    /** Sets the zoom (greater than 0). */
    void setZoom(float value);
}
