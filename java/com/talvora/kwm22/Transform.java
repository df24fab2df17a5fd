package com.talvora.kwm22;

/** A group node that places its children with a matrix; carries points between its own, its parent's and the world's frame. */
public class Transform extends SceneNode implements ITransform {
    /** Makes an unbound wrapper; the module makes the wrappers of live objects and sets their handle. */
    public Transform() {}

    /** Transform vector from parent. */
    public native IVector3D transformVectorFromParent(IVector3D v);

    /** Transform vector from world. */
    public native IVector3D transformVectorFromWorld(IVector3D v);

    /** Transform vector to parent. */
    public native IVector3D transformVectorToParent(IVector3D v);

    /** Transform vector to world. */
    public native IVector3D transformVectorToWorld(IVector3D v);
}
