package com.talvora.kwm22;

/**
 * Any named object of a world (scene nodes, materials, images, animations): its name and its id.
 */
public class Node extends KWMObject implements INode {
    /** Makes an unbound wrapper; the module makes the ones that reach engine objects. */
    public Node() {}

    /** Returns the name, or null when it has none. */
    public native String getName();

    /** Returns the object's id, unique in the process. */
    public native int getNodeID();

    /** Tells whether the two objects are the same (their ids are equal). */
    public native boolean isEqual(INode node);
}
