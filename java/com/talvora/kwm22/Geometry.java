package com.talvora.kwm22;

/** A mesh: its vertices, its facet lists with their materials and its subdivision detail. */
public class Geometry extends SceneNode implements IGeometry {
    /** Makes an unbound wrapper; the module makes the ones that reach engine objects. */
    public Geometry() {}

    /** Returns the subdivision detail of the mesh. */
    public native float getDetail();

    /** Returns the subdivision level of the mesh. */
    public native int getDetailLevel();

    /** Returns the material of facet list {@code index}, or null. */
    public native IMaterial getMaterial(int index);

    /** Returns the number of facet lists. */
    public native int getNumFacetLists();

    /** Returns the number of vertices. */
    public native int getNumVertices();

    /**
     * Returns the position of vertex {@code index} as a new vector, or null when the mesh has no
     * such vertex.
     */
    public native IVector3D getVertexPosition(int index);

    /** Sets the subdivision detail of the mesh. */
    public native void setDetail(float value);

    /** Sets the subdivision level of the mesh. */
    public native void setDetailLevel(int value);

    /** Sets the material of facet list {@code index}; null clears it. */
    public native void setMaterial(int index, IMaterial material);

    /**
     * Moves vertex {@code index}; {@link #updateVertexPositions()} makes the mesh take the change.
     */
    public native void setVertexPosition(int index, IVector3D position);

    /**
     * Moves vertex {@code index} to (x, y, z); {@link #updateVertexPositions()} makes the mesh take
     * the change.
     */
    public native void setVertexPositionXYZ(int index, float x, float y, float z);

    /** Makes the mesh take over the vertex positions changed since the last call. */
    public native void updateVertexPositions();
}
