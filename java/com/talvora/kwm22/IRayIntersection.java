package com.talvora.kwm22;

/** What a pick ray ({@link IWorld#fireRay(short, short)}) hit. */
public interface IRayIntersection {
    /** Returns the node hit, or null when the ray hit nothing. */
    ISceneNode getObj();

    /** Returns the point hit, in world units. */
    IVector3D getVec();

    /** Returns the index of the facet list hit within its mesh. */
    int getFaclist();

    /** Returns the texture coordinates at the point hit as (u, v, 0). */
    IVector3D getTex();
}
