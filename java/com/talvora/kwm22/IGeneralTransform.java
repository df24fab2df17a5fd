package com.talvora.kwm22;

/** A transform built from position, scale, orientation and pivot; angles in degrees. */
public interface IGeneralTransform extends ITransform {
    /** Returns the orientation angle, in degrees. */
    float getOrientationAngle();

    /** Returns the orientation axis as a new vector. */
    IVector3D getOrientationAxis();

    /** Returns the orientation center as a new vector. */
    IVector3D getOrientationCenter();

    /** Returns the pivot angle, in degrees. */
    float getPivotAngle();

    /** Returns the pivot axis as a new vector. */
    IVector3D getPivotAxis();

    /** Returns the pivot center as a new vector. */
    IVector3D getPivotCenter();

    /** Returns the position as a new vector. */
    IVector3D getPosition();

    /** Returns the scale as a new vector. */
    IVector3D getScale();

    /** Lerp transform. */
    void LERPTransform(IGeneralTransform a, IGeneralTransform b, float t);

    /** Rotate collision orientation by. */
    ICollisionDetection rotateCollisionOrientationBy(IVector3D axis, float angle);

    /** Rotate collision pivot by. */
    ICollisionDetection rotateCollisionPivotBy(IVector3D axis, float angle);

    /** Rotate orientation by. */
    void rotateOrientationBy(float x, float y, float z, float angle);

    /** Rotate pivot by. */
    void rotatePivotBy(float x, float y, float z, float angle);

    /** Sets the collision move by. */
    ICollisionDetection setCollisionMoveBy(IVector3D v);

    /** Sets the collision scale by. */
    ICollisionDetection setCollisionScaleBy(IVector3D v);

    /** Sets the orientation angle, in degrees. */
    void setOrientationAngle(float value);

    /** Sets the orientation axis. */
    void setOrientationAxis(IVector3D v);

    /** Sets the orientation axis from its three components. */
    void setOrientationAxisXYZ(float x, float y, float z);

    /** Sets the orientation center. */
    void setOrientationCenter(IVector3D v);

    /** Sets the orientation center from its three components. */
    void setOrientationCenterXYZ(float x, float y, float z);

    /** Sets the pivot angle, in degrees. */
    void setPivotAngle(float value);

    /** Sets the pivot axis. */
    void setPivotAxis(IVector3D v);

    /** Sets the pivot axis from its three components. */
    void setPivotAxisXYZ(float x, float y, float z);

    /** Sets the pivot center. */
    void setPivotCenter(IVector3D v);

    /** Sets the pivot center from its three components. */
    void setPivotCenterXYZ(float x, float y, float z);

    /** Sets the position. */
    void setPosition(IVector3D v);

    /** Sets the position from its three components. */
    void setPositionXYZ(float x, float y, float z);

    /** Sets the scale. */
    void setScale(IVector3D v);

    /** Sets the scale from its three components. */
    void setScaleXYZ(float x, float y, float z);
}
