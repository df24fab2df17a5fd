package com.talvora.kwm22;

/** A named object of a world. */
public interface INode {
    /** Returns the name. */
    String getName();

    /** Returns the node ID. */
    int getNodeID();

    /** Tells whether the object is equal. */
    boolean isEqual(INode node);
}
