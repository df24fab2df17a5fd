package com.talvora.kwm22;

/** A node of the scene or background tree. */
public interface ISceneNode extends INode {
    /** Returns the corner of the bound box, in the parent's frame, as a new vector. */
    IVector3D getBoundOrigin();

    /** Returns the bound box's x edge, in the parent's frame, as a new vector. */
    IVector3D getBoundXAxis();

    /** Returns the bound box's y edge, in the parent's frame, as a new vector. */
    IVector3D getBoundYAxis();

    /** Returns the bound box's z edge, in the parent's frame, as a new vector. */
    IVector3D getBoundZAxis();

    /** Returns the child at this index. */
    ISceneNode getChild(int index);

    /** Returns the number of children (0 for a leaf). */
    int getNumChildren();

    /** Returns the parent, or null for a root. */
    ISceneNode getParent();

    /** Returns the type code (see {@link NodeType}); -1 for a kind without a wrapper class. */
    int getType();

    /** Returns the visibility, 0 to 1. */
    float getVisibility();

    /** Returns the module's handle of this node. */
    int internal__GetNodeHandle();

    /** Tells whether this node is {@code node} or one of its ancestors. */
    boolean isAncestorOf(ISceneNode node);

    /** Tells whether this node is {@code node} or one of its descendants. */
    boolean isDescendantOf(ISceneNode node);

    /** Tells whether the node is visible (visibility at least 1/256). */
    boolean isVisible();

    /** Sets the visibility, 0 to 1; an invisible node hides its whole subtree. */
    void setVisibility(float value);
}
