package com.talvora.kwm22;

/** A transform built from position, scale, orientation and pivot, with moves that stop at collisions; angles in degrees. */
public class GeneralTransform extends Transform implements IGeneralTransform {
    /** Makes an unbound wrapper; the module makes the wrappers of live objects and sets their handle. */
    public GeneralTransform() {}

    /** Returns the orientation angle, in degrees. */
    public native float getOrientationAngle();

    /** Returns the orientation axis as a new vector. */
    public native IVector3D getOrientationAxis();

    /** Returns the orientation center as a new vector. */
    public native IVector3D getOrientationCenter();

    /** Returns the pivot angle, in degrees. */
    public native float getPivotAngle();

    /** Returns the pivot axis as a new vector. */
    public native IVector3D getPivotAxis();

    /** Returns the pivot center as a new vector. */
    public native IVector3D getPivotCenter();

    /** Returns the position as a new vector. */
    public native IVector3D getPosition();

    /** Returns the scale as a new vector. */
    public native IVector3D getScale();

    /** Lerp transform. */
    public native void LERPTransform(IGeneralTransform a, IGeneralTransform b, float t);

    /** Rotate collision orientation by. */
    public native ICollisionDetection rotateCollisionOrientationBy(IVector3D axis, float angle);

    /** Rotate collision pivot by. */
    public native ICollisionDetection rotateCollisionPivotBy(IVector3D axis, float angle);

    /** Rotate orientation by. */
    public native void rotateOrientationBy(float x, float y, float z, float angle);

    /** Rotate pivot by. */
    public native void rotatePivotBy(float x, float y, float z, float angle);

    /** Sets the collision move by. */
    public native ICollisionDetection setCollisionMoveBy(IVector3D v);

    /** Sets the collision scale by. */
    public native ICollisionDetection setCollisionScaleBy(IVector3D v);

    /** Sets the orientation angle, in degrees. */
    public native void setOrientationAngle(float value);

    /** Sets the orientation axis. */
    public native void setOrientationAxis(IVector3D v);

    /** Sets the orientation axis from its three components. */
    public native void setOrientationAxisXYZ(float x, float y, float z);

    /** Sets the orientation center. */
    public native void setOrientationCenter(IVector3D v);

    /** Sets the orientation center from its three components. */
    public native void setOrientationCenterXYZ(float x, float y, float z);

    /** Sets the pivot angle, in degrees. */
    public native void setPivotAngle(float value);

    /** Sets the pivot axis. */
    public native void setPivotAxis(IVector3D v);

    /** Sets the pivot axis from its three components. */
    public native void setPivotAxisXYZ(float x, float y, float z);

    /** Sets the pivot center. */
    public native void setPivotCenter(IVector3D v);

    /** Sets the pivot center from its three components. */
    public native void setPivotCenterXYZ(float x, float y, float z);

    /** Sets the position. */
    public native void setPosition(IVector3D v);

    /** Sets the position from its three components. */
    public native void setPositionXYZ(float x, float y, float z);

    /** Sets the scale. */
    public native void setScale(IVector3D v);

    /** Sets the scale from its three components. */
    public native void setScaleXYZ(float x, float y, float z);
}
