package com.talvora.kwm22;

/** An image of a world: a URL, video, plasma, shadow-map, text or capture image. */
public interface IImage extends INode {
    /** Returns the type. */
    int getType();

    /** Tells whether the object is available. */
    boolean isAvailable();
}
