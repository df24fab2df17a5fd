package com.talvora.kwm22;

/** A node of the scene or background tree: its place in the tree, its visibility and its bound box. */
public class SceneNode extends Node implements ISceneNode {
    /** Makes an unbound wrapper; the module makes the wrappers of live objects and sets their handle. */
    public SceneNode() {}

    /** Returns the bound origin as a new vector. */
    public native IVector3D getBoundOrigin();

    /** Returns the bound x axis as a new vector. */
    public native IVector3D getBoundXAxis();

    /** Returns the bound y axis as a new vector. */
    public native IVector3D getBoundYAxis();

    /** Returns the bound z axis as a new vector. */
    public native IVector3D getBoundZAxis();

    /** Returns the child. */
    public native ISceneNode getChild(int index);

    /** Returns the num children. */
    public native int getNumChildren();

    /** Returns the parent. */
    public native ISceneNode getParent();

    /** Returns the type. */
    public native int getType();

    /** Returns the visibility, 0 to 1. */
    public native float getVisibility();

    /** Internal__get node handle. */
    public native int internal__GetNodeHandle();

    /** Tells whether the object is ancestor of. */
    public native boolean isAncestorOf(ISceneNode node);

    /** Tells whether the object is descendant of. */
    public native boolean isDescendantOf(ISceneNode node);

    /** Tells whether the object is visible. */
    public native boolean isVisible();

    /** Sets the visibility, 0 to 1. */
    public native void setVisibility(float value);
}
