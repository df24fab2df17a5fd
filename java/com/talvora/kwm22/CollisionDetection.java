package com.talvora.kwm22;

/** The outcome of a collision move; the module makes a new one for every move. */
public class CollisionDetection implements ICollisionDetection {
    /** The node hit, or null when the move was free. */
    public ISceneNode obj;
    /** The fraction of the move that was free, 0 to 1 (1 when nothing was hit). */
    public float time;
    /** The separating axis at the contact. */
    public IVector3D vec;

    /** Makes a result whose free fraction of the move is {@code time}, 0 to 1. */
    public CollisionDetection(float time) {
        this.time = time;
    }

    /** Returns the node hit, or null when the move was free. */
    @Override
    public ISceneNode getObj() {
        return obj;
    }

    /** Returns the fraction of the move that was free, 0 to 1 (1 when nothing was hit). */
    @Override
    public float getTime() {
        return time;
    }

    /** Returns the separating axis at the contact. */
    @Override
    public IVector3D getVec() {
        return vec;
    }
}
