package com.talvora.kwm22;

/** A mesh. */
public interface IGeometry extends ISceneNode {
    /** Returns the detail, 0 to 1. */
    float getDetail();

    /** Returns the detail level. */
    int getDetailLevel();

    /** Returns the material. */
    IMaterial getMaterial(int index);

    /** Returns the num facet lists. */
    int getNumFacetLists();

    /** Returns the num vertices. */
    int getNumVertices();

    /** Returns the vertex position as a new vector. */
    IVector3D getVertexPosition(int index);

    /** Sets the detail, 0 to 1. */
    void setDetail(float value);

    /** Sets the detail level. */
    void setDetailLevel(int value);

    /** Sets the material. */
    void setMaterial(int index, IMaterial material);

    /** Sets the vertex position. */
    void setVertexPosition(int index, IVector3D position);

    /** Sets the vertex position from its three components. */
    void setVertexPositionXYZ(int index, float x, float y, float z);

    /** Update vertex positions. */
    void updateVertexPositions();
}
