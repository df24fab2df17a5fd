package com.talvora.kwm22;

/** An image of a world: a URL, video, plasma, shadow-map, text or capture image. */
public interface IImage extends INode {
    /** Returns the image's type code: one of the image codes of {@link NodeType}. */
    int getType();

    /** Tells whether the image can be drawn. */
    boolean isAvailable();
}
