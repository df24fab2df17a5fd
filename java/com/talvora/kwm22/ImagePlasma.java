package com.talvora.kwm22;

/** A generated plasma image: a fractal height field and cell pattern mixed through warp maps into four colours. */
public class ImagePlasma extends Node implements IImage {
    /** Makes an unbound wrapper; the module makes the wrappers of live objects and sets their handle. */
    public ImagePlasma() {}

    /** Block cache. */
    public native void blockCache(boolean block);

    /** Delete warp knot. */
    public native void deleteWarpKnot(int map, int index);

    /** Returns the a weight. */
    public native float getAWeight(int field);

    /** Returns the b weight. */
    public native float getBWeight(int field);

    /** Returns the cell subdiv horiz. */
    public native int getCellSubdivHoriz();

    /** Returns the cell subdiv vert. */
    public native int getCellSubdivVert();

    /** Returns the color as 0xRRGGBB. */
    public native int getColor(int index);

    /** Returns the distortion. */
    public native float getDistortion();

    /** Returns the num warp knots. */
    public native int getNumWarpKnots(int map);

    /** Returns the plasma type. */
    public native int getPlasmaType();

    /** Returns the roughness. */
    public native int getRoughness();

    /** Returns the seed. */
    public native int getSeed();

    /** Returns the subdiv horiz. */
    public native int getSubdivHoriz();

    /** Returns the subdiv vert. */
    public native int getSubdivVert();

    /** Returns the type. */
    public native int getType();

    /** Returns the warp. */
    public native float getWarp(int map, int second, int knot);

    /** Tells whether the warp smooth. */
    public native boolean getWarpSmooth(int map);

    /** Insert warp knot. */
    public native void insertWarpKnot(int map, int index);

    /** Tells whether the object is available. */
    public native boolean isAvailable();

    /** Sets the a weight. */
    public native void setAWeight(int field, float weight);

    /** Sets the b weight. */
    public native void setBWeight(int field, float weight);

    /** Sets the cell subdiv horiz. */
    public native void setCellSubdivHoriz(int value);

    /** Sets the cell subdiv vert. */
    public native void setCellSubdivVert(int value);

    /** Sets the color as 0xRRGGBB. */
    public native void setColor(int index, int color);

    /** Sets the distortion. */
    public native void setDistortion(float value);

    /** Sets the num warp knots. */
    public native void setNumWarpKnots(int map, int count);

    /** Sets the plasma type. */
    public native void setPlasmaType(int value);

    /** Sets the roughness. */
    public native void setRoughness(int value);

    /** Sets the seed. */
    public native void setSeed(int value);

    /** Sets the subdiv horiz. */
    public native void setSubdivHoriz(int value);

    /** Sets the subdiv vert. */
    public native void setSubdivVert(int value);

    /** Sets the warp. */
    public native void setWarp(int map, int second, int knot, float value);

    /** Sets the warp smooth. */
    public native void setWarpSmooth(int map, boolean smooth);
}
