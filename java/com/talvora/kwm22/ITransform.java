package com.talvora.kwm22;

/** A group node that carries points between frames. */
public interface ITransform extends ISceneNode {
    /** Transform vector from parent. */
    IVector3D transformVectorFromParent(IVector3D v);

    /** Transform vector from world. */
    IVector3D transformVectorFromWorld(IVector3D v);

    /** Transform vector to parent. */
    IVector3D transformVectorToParent(IVector3D v);

    /** Transform vector to world. */
    IVector3D transformVectorToWorld(IVector3D v);
}
