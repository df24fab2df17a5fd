package com.talvora.kwm22;

/** A node of the scene or background tree. */
public interface ISceneNode extends INode {
    /** Returns the bound origin as a new vector. */
    IVector3D getBoundOrigin();

    /** Returns the bound x axis as a new vector. */
    IVector3D getBoundXAxis();

    /** Returns the bound y axis as a new vector. */
    IVector3D getBoundYAxis();

    /** Returns the bound z axis as a new vector. */
    IVector3D getBoundZAxis();

    /** Returns the child. */
    ISceneNode getChild(int index);

    /** Returns the num children. */
    int getNumChildren();

    /** Returns the parent. */
    ISceneNode getParent();

    /** Returns the type. */
    int getType();

    /** Returns the visibility, 0 to 1. */
    float getVisibility();

    /** Internal__get node handle. */
    int internal__GetNodeHandle();

    /** Tells whether the object is ancestor of. */
    boolean isAncestorOf(ISceneNode node);

    /** Tells whether the object is descendant of. */
    boolean isDescendantOf(ISceneNode node);

    /** Tells whether the object is visible. */
    boolean isVisible();

    /** Sets the visibility, 0 to 1. */
    void setVisibility(float value);
}
