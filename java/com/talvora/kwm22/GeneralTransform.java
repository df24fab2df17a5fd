package com.talvora.kwm22;

/**
 * A transform built from position, scale, orientation and pivot, with moves that stop at
 * collisions; angles in degrees.
 */
public class GeneralTransform extends Transform implements IGeneralTransform {
    /** Makes an unbound wrapper; the module makes the ones that reach engine objects. */
    public GeneralTransform() {}

    /** Returns the orientation angle, in degrees. */
    public native float getOrientationAngle();

    /** Returns the orientation axis as a new vector. */
    public native IVector3D getOrientationAxis();

    /** Returns the centre the orientation turns about as a new vector. */
    public native IVector3D getOrientationCenter();

    /** Returns the pivot angle, in degrees. */
    public native float getPivotAngle();

    /** Returns the pivot axis as a new vector. */
    public native IVector3D getPivotAxis();

    /** Returns the centre the pivot turns about as a new vector. */
    public native IVector3D getPivotCenter();

    /** Returns the position in the parent's frame as a new vector. */
    public native IVector3D getPosition();

    /** Returns the scale factors as a new vector. */
    public native IVector3D getScale();

    /** Sets this transform between a (t = 0) and b (t = 1); t is not limited to 0..1. */
    public native void LERPTransform(IGeneralTransform a, IGeneralTransform b, float t);

    /**
     * Turns the orientation by an angle in degrees about an axis unless that collides, and returns
     * the outcome.
     */
    public native ICollisionDetection rotateCollisionOrientationBy(IVector3D axis, float angle);

    /**
     * Turns the pivot by an angle in degrees about an axis unless that collides, and returns the
     * outcome.
     */
    public native ICollisionDetection rotateCollisionPivotBy(IVector3D axis, float angle);

    /** Turns the orientation by an angle in degrees about the axis (x, y, z). */
    public native void rotateOrientationBy(float x, float y, float z, float angle);

    /** Turns the pivot by an angle in degrees about the axis (x, y, z). */
    public native void rotatePivotBy(float x, float y, float z, float angle);

    /** Moves by v as far as the first collision allows, and returns the outcome. */
    public native ICollisionDetection setCollisionMoveBy(IVector3D v);

    /** Adds v to the scale unless that collides, and returns the outcome. */
    public native ICollisionDetection setCollisionScaleBy(IVector3D v);

    /** Sets the orientation angle, in degrees. */
    public native void setOrientationAngle(float value);

    /** Sets the orientation axis (not normalised; not all zero). */
    public native void setOrientationAxis(IVector3D v);

    /** Sets the orientation axis from its three components (not all zero). */
    public native void setOrientationAxisXYZ(float x, float y, float z);

    /** Sets the centre the orientation turns about. */
    public native void setOrientationCenter(IVector3D v);

    /** Sets the centre the orientation turns about from its three components. */
    public native void setOrientationCenterXYZ(float x, float y, float z);

    /** Sets the pivot angle, in degrees. */
    public native void setPivotAngle(float value);

    /** Sets the pivot axis (not normalised; not all zero). */
    public native void setPivotAxis(IVector3D v);

    /** Sets the pivot axis from its three components (not all zero). */
    public native void setPivotAxisXYZ(float x, float y, float z);

    /** Sets the centre the pivot turns about. */
    public native void setPivotCenter(IVector3D v);

    /** Sets the centre the pivot turns about from its three components. */
    public native void setPivotCenterXYZ(float x, float y, float z);

    /** Sets the position in the parent's frame. */
    public native void setPosition(IVector3D v);

    /** Sets the position in the parent's frame from its three components. */
    public native void setPositionXYZ(float x, float y, float z);

    /** Sets the scale factors (none of them 0). */
    public native void setScale(IVector3D v);

    /** Sets the scale factors from their three components (none of them 0). */
    public native void setScaleXYZ(float x, float y, float z);
}
