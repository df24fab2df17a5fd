package com.talvora.kwm22;

/**
 * A group node that places its children with a matrix; carries points between its own, its parent's
 * and the world's frame.
 */
public class Transform extends SceneNode implements ITransform {
    /** Makes an unbound wrapper; the module makes the ones that reach engine objects. */
    public Transform() {}

    /** Carries a point from the parent's frame into this node's and returns it as a new vector. */
    public native IVector3D transformVectorFromParent(IVector3D v);

    /** Carries a point from the world's frame into this node's and returns it as a new vector. */
    public native IVector3D transformVectorFromWorld(IVector3D v);

    /** Carries a point from this node's frame into the parent's and returns it as a new vector. */
    public native IVector3D transformVectorToParent(IVector3D v);

    /** Carries a point from this node's frame into the world's and returns it as a new vector. */
    public native IVector3D transformVectorToWorld(IVector3D v);
}
