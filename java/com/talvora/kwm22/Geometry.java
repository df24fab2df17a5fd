package com.talvora.kwm22;

/** A mesh: its vertices, its facet lists with their materials and its subdivision detail. */
public class Geometry extends SceneNode implements IGeometry {
    /** Makes an unbound wrapper; the module makes the wrappers of live objects and sets their handle. */
    public Geometry() {}

    /** Returns the detail, 0 to 1. */
    public native float getDetail();

    /** Returns the detail level. */
    public native int getDetailLevel();

    /** Returns the material. */
    public native IMaterial getMaterial(int index);

    /** Returns the num facet lists. */
    public native int getNumFacetLists();

    /** Returns the num vertices. */
    public native int getNumVertices();

    /** Returns the vertex position as a new vector. */
    public native IVector3D getVertexPosition(int index);

    /** Sets the detail, 0 to 1. */
    public native void setDetail(float value);

    /** Sets the detail level. */
    public native void setDetailLevel(int value);

    /** Sets the material. */
    public native void setMaterial(int index, IMaterial material);

    /** Sets the vertex position. */
    public native void setVertexPosition(int index, IVector3D position);

    /** Sets the vertex position from its three components. */
    public native void setVertexPositionXYZ(int index, float x, float y, float z);

    /** Update vertex positions. */
    public native void updateVertexPositions();
}
