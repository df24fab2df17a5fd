package com.talvora.kwm22;

/** A mesh. */
public interface IGeometry extends ISceneNode {
    /** Returns the subdivision detail of the mesh. */
    float getDetail();

    /** Returns the subdivision level of the mesh. */
    int getDetailLevel();

    /** Returns the material of facet list {@code index}, or null. */
    IMaterial getMaterial(int index);

    /** Returns the number of facet lists. */
    int getNumFacetLists();

    /** Returns the number of vertices. */
    int getNumVertices();

    /**
     * Returns the position of vertex {@code index} as a new vector, or null when the mesh has no
     * such vertex.
     */
    IVector3D getVertexPosition(int index);

    /** Sets the subdivision detail of the mesh. */
    void setDetail(float value);

    /** Sets the subdivision level of the mesh. */
    void setDetailLevel(int value);

    /** Sets the material of facet list {@code index}; null clears it. */
    void setMaterial(int index, IMaterial material);

    /**
     * Moves vertex {@code index}; {@link #updateVertexPositions()} makes the mesh take the change.
     */
    void setVertexPosition(int index, IVector3D position);

    /**
     * Moves vertex {@code index} to (x, y, z); {@link #updateVertexPositions()} makes the mesh take
     * the change.
     */
    void setVertexPositionXYZ(int index, float x, float y, float z);

    /** Makes the mesh take over the vertex positions changed since the last call. */
    void updateVertexPositions();
}
