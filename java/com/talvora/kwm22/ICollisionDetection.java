package com.talvora.kwm22;

/** The outcome of a move that stops at the first collision. */
public interface ICollisionDetection {
    /** Returns the node hit, or null when the move was free. */
    ISceneNode getObj();

    /** Returns the fraction of the move that was free, 0 to 1 (1 when nothing was hit). */
    float getTime();

    /** Returns the separating axis at the contact. */
    IVector3D getVec();
}
