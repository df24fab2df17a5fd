package com.talvora.kwm22;

/** A group node that carries points between frames. */
public interface ITransform extends ISceneNode {
    /** Carries a point from the parent's frame into this node's and returns it as a new vector. */
    IVector3D transformVectorFromParent(IVector3D v);

    /** Carries a point from the world's frame into this node's and returns it as a new vector. */
    IVector3D transformVectorFromWorld(IVector3D v);

    /** Carries a point from this node's frame into the parent's and returns it as a new vector. */
    IVector3D transformVectorToParent(IVector3D v);

    /** Carries a point from this node's frame into the world's and returns it as a new vector. */
    IVector3D transformVectorToWorld(IVector3D v);
}
