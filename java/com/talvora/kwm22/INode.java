package com.talvora.kwm22;

/** A named object of a world. */
public interface INode {
    /** Returns the name, or null when it has none. */
    String getName();

    /** Returns the object's id, unique in the process. */
    int getNodeID();

    /** Tells whether the two objects are the same (their ids are equal). */
    boolean isEqual(INode node);
}
