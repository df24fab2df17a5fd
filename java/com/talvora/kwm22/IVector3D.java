package com.talvora.kwm22;

/**
 * A point or direction in world units. The module reads vector arguments through these three
 * getters only, so any implementation is accepted; its getters run while the world is locked
 * and must not call into the module from another thread.
 */
public interface IVector3D {
    /** Returns the x component. */
    float getX();

    /** Returns the y component. */
    float getY();

    /** Returns the z component. */
    float getZ();
}
