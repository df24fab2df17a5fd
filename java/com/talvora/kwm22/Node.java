package com.talvora.kwm22;

/** Any named object of a world (scene nodes, materials, images, animations): its name and its id. */
public class Node extends KWMObject implements INode {
    /** Makes an unbound wrapper; the module makes the wrappers of live objects and sets their handle. */
    public Node() {}

    /** Returns the name. */
    public native String getName();

    /** Returns the node ID. */
    public native int getNodeID();

    /** Tells whether the object is equal. */
    public native boolean isEqual(INode node);
}
