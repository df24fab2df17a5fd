package com.talvora.kwm22;

/**
 * A generated plasma image: a fractal height field and cell pattern mixed through warp maps into
 * four colours.
 */
public class ImagePlasma extends Node implements IImage {
    /** Makes an unbound wrapper; the module makes the ones that reach engine objects. */
    public ImagePlasma() {}

    /** Keeps the image from being recomputed (true) until released (false). */
    public native void blockCache(boolean block);

    /** Deletes knot {@code index} of warp map {@code map} (0 to 3). */
    public native void deleteWarpKnot(int map, int index);

    /** Returns the weight of field {@code field} (0 to 15) in the first mix. */
    public native float getAWeight(int field);

    /** Returns the weight of field {@code field} (0 to 15) in the second mix. */
    public native float getBWeight(int field);

    /** Returns the horizontal subdivision of the cell pattern. */
    public native int getCellSubdivHoriz();

    /** Returns the vertical subdivision of the cell pattern. */
    public native int getCellSubdivVert();

    /** Returns colour {@code index} (0 to 3) of the blend as 0xRRGGBB. */
    public native int getColor(int index);

    /** Returns the distortion. */
    public native float getDistortion();

    /** Returns the number of knots of warp map {@code map} (0 to 3). */
    public native int getNumWarpKnots(int map);

    /** Returns the plasma type, 0 to 4. */
    public native int getPlasmaType();

    /** Returns the roughness of the height field. */
    public native int getRoughness();

    /** Returns the random seed. */
    public native int getSeed();

    /** Returns the horizontal subdivision of the height field, 1 to 12. */
    public native int getSubdivHoriz();

    /** Returns the vertical subdivision of the height field, 1 to 12. */
    public native int getSubdivVert();

    /** Returns the type code, {@link NodeType#IMAGE_PLASMA}. */
    public native int getType();

    /**
     * Returns a coordinate of a knot of a warp map: the first, or the second when {@code second} is
     * not 0.
     */
    public native float getWarp(int map, int second, int knot);

    /** Tells whether warp map {@code map} (0 to 3) is smoothed between its knots. */
    public native boolean getWarpSmooth(int map);

    /** Inserts a knot at {@code index} (0 to the count) of warp map {@code map} (0 to 3). */
    public native void insertWarpKnot(int map, int index);

    /** Tells whether the image can be drawn. */
    public native boolean isAvailable();

    /** Sets the weight of field {@code field} (0 to 15) in the first mix. */
    public native void setAWeight(int field, float weight);

    /** Sets the weight of field {@code field} (0 to 15) in the second mix. */
    public native void setBWeight(int field, float weight);

    /** Sets the horizontal subdivision of the cell pattern. */
    public native void setCellSubdivHoriz(int value);

    /** Sets the vertical subdivision of the cell pattern. */
    public native void setCellSubdivVert(int value);

    /** Sets colour {@code index} (0 to 3) of the blend as 0xRRGGBB (the top byte is ignored). */
    public native void setColor(int index, int color);

    /** Sets the distortion. */
    public native void setDistortion(float value);

    /** Sets the number of knots of warp map {@code map} (0 to 3). */
    public native void setNumWarpKnots(int map, int count);

    /** Sets the plasma type, 0 to 4. */
    public native void setPlasmaType(int value);

    /** Sets the roughness of the height field (0 or more). */
    public native void setRoughness(int value);

    /** Sets the random seed. */
    public native void setSeed(int value);

    /** Sets the horizontal subdivision of the height field, 1 to 12. */
    public native void setSubdivHoriz(int value);

    /** Sets the vertical subdivision of the height field, 1 to 12. */
    public native void setSubdivVert(int value);

    /**
     * Sets a coordinate of a knot of a warp map: the first, or the second when {@code second} is
     * not 0.
     */
    public native void setWarp(int map, int second, int knot, float value);

    /** Sets whether warp map {@code map} (0 to 3) is smoothed between its knots. */
    public native void setWarpSmooth(int map, boolean smooth);
}
