package com.talvora.kwm22;

/**
 * A node of the scene or background tree: its place in the tree, its visibility and its bound box.
 */
public class SceneNode extends Node implements ISceneNode {
    /** Makes an unbound wrapper; the module makes the ones that reach engine objects. */
    public SceneNode() {}

    /** Returns the corner of the bound box, in the parent's frame, as a new vector. */
    public native IVector3D getBoundOrigin();

    /** Returns the bound box's x edge, in the parent's frame, as a new vector. */
    public native IVector3D getBoundXAxis();

    /** Returns the bound box's y edge, in the parent's frame, as a new vector. */
    public native IVector3D getBoundYAxis();

    /** Returns the bound box's z edge, in the parent's frame, as a new vector. */
    public native IVector3D getBoundZAxis();

    /** Returns the child at this index. */
    public native ISceneNode getChild(int index);

    /** Returns the number of children (0 for a leaf). */
    public native int getNumChildren();

    /** Returns the parent, or null for a root. */
    public native ISceneNode getParent();

    /** Returns the type code (see {@link NodeType}); -1 for a kind without a wrapper class. */
    public native int getType();

    /** Returns the visibility, 0 to 1. */
    public native float getVisibility();

    /** Returns the module's handle of this node. */
    public native int internal__GetNodeHandle();

    /** Tells whether this node is {@code node} or one of its ancestors. */
    public native boolean isAncestorOf(ISceneNode node);

    /** Tells whether this node is {@code node} or one of its descendants. */
    public native boolean isDescendantOf(ISceneNode node);

    /** Tells whether the node is visible (visibility at least 1/256). */
    public native boolean isVisible();

    /** Sets the visibility, 0 to 1; an invisible node hides its whole subtree. */
    public native void setVisibility(float value);
}
