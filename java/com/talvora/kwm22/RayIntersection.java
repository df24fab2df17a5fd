package com.talvora.kwm22;

/** What a pick ray hit; the module makes a new one for every ray and fills its fields. */
public class RayIntersection implements IRayIntersection {
    /** The node hit, or null when the ray hit nothing. */
    public ISceneNode obj;
    /** The point hit, in world units. */
    public IVector3D vec;
    /** The index of the facet list hit within its mesh. */
    public int faclist;
    /** The texture coordinates at the point hit as (u, v, 0). */
    public IVector3D tex;

    /** Makes an empty result (nothing hit). */
    public RayIntersection() {}

    /** Returns the node hit, or null when the ray hit nothing. */
    @Override
    public ISceneNode getObj() {
        return obj;
    }

    /** Returns the point hit, in world units. */
    @Override
    public IVector3D getVec() {
        return vec;
    }

    /** Returns the index of the facet list hit within its mesh. */
    @Override
    public int getFaclist() {
        return faclist;
    }

    /** Returns the texture coordinates at the point hit as (u, v, 0). */
    @Override
    public IVector3D getTex() {
        return tex;
    }
}
