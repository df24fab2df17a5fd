package com.talvora.kwm22;

/** A camera. */
public interface ICamera extends ISceneNode {
    /** Returns the back. */
    float getBack();

    /** Returns the env effect far. */
    float getEnvEffectFar();

    /** Returns the env effect near. */
    float getEnvEffectNear();

    /** Returns the front. */
    float getFront();

    /** Tells whether the normalize aspect. */
    boolean getNormalizeAspect();

    /** Returns the x shear. */
    float getXShear();

    /** Returns the y shear. */
    float getYShear();

    /** Returns the zoom. */
    float getZoom();

    /** Project world point. */
    IVector3D projectWorldPoint(IVector3D point);

    /** Sets the back. */
    void setBack(float value);

    /** Sets the env effect far. */
    void setEnvEffectFar(float value);

    /** Sets the env effect near. */
    void setEnvEffectNear(float value);

    /** Sets the front. */
    void setFront(float value);

    /** Sets the normalize aspect. */
    void setNormalizeAspect(boolean on);

    /** Sets the x shear. */
    void setXShear(float value);

    /** Sets the XY shear. */
    void setXYShear(float xShear, float yShear);

    /** Sets the y shear. */
    void setYShear(float value);

    /** Sets the zoom. */
    void setZoom(float value);
}
