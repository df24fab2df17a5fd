package com.talvora.kwm22;

/**
 * A material: colours, opacity, shininess, edge lines and the colour, opacity, reflection and bump
 * maps.
 */
public class Material extends Node implements IMaterial {
    /** Makes an unbound wrapper; the module makes the ones that reach engine objects. */
    public Material() {}

    /** Returns the ambient colour as 0xRRGGBB. */
    public native int getAmbientColor();

    /** Returns the angle of the texture, in degrees. */
    public native float getAngle();

    /** Returns the thickness of boundary edge lines, 0 to 255. */
    public native int getBoundaryEdgeThickness();

    /** Returns the image of the bump map, or null. */
    public native IImage getBumpMap();

    /** Returns the strength of the bump map, 0 to 1. */
    public native float getBumpMapStrength();

    /** Returns the colour of boundary edge lines as 0xRRGGBB. */
    public native int getColBoundaryEdge();

    /** Returns the image of the colour map, or null. */
    public native IImage getColorMap();

    /** Tells whether the colour map is filtered (any of its filtering flags 1, 2, 4 set). */
    public native boolean getColorMapFilter();

    /** Returns the filtering flags of the colour map (1, 2 and 4). */
    public native int getColorMapFilteringFlags();

    /** Returns how the colour map is combined with the surface, 0 to 3. */
    public native int getColorMapMode();

    /** Returns the strength of the colour map, 0 to 1. */
    public native float getColorMapStrength();

    /** Returns the colour of sharp edge lines as 0xRRGGBB. */
    public native int getColSharpEdge();

    /** Returns the colour of silhouette edge lines as 0xRRGGBB. */
    public native int getColSilhouetteEdge();

    /** Returns the diffuse colour as 0xRRGGBB. */
    public native int getDiffuseColor();

    /** Tells whether both sides of the facets are drawn. */
    public native boolean getDoubleSided();

    /** Returns the texture filter level, 0 to 1. */
    public native float getFilterLevel();

    /** Returns the offset of the texture as a new vector (z = 0). */
    public native IVector3D getOffset();

    /** Returns the opacity, 0 to 1. */
    public native float getOpacity();

    /** Returns how the opacity falls off towards the silhouette, -1 to 1. */
    public native float getOpacityFalloff();

    /** Returns the image of the opacity map, or null. */
    public native IImage getOpacityMap();

    /**
     * Tells whether the opacity map's alpha channel (rather than its brightness) gives the opacity.
     */
    public native boolean getOpacityMapAlphaChannel();

    /** Returns the strength of the opacity map, 0 to 1. */
    public native float getOpacityMapStrength();

    /** Returns the angle of the reflection map, in degrees. */
    public native float getRefAngle();

    /** Returns the image of the reflection map, or null. */
    public native IImage getReflectionMap();

    /** Tells whether the reflection map is filtered (any of its filtering flags 1, 2, 4 set). */
    public native boolean getReflectionMapFilter();

    /** Returns the filtering flags of the reflection map (1, 2 and 4). */
    public native int getReflectionMapFilteringFlags();

    /** Returns how the reflection map is combined with the surface, 0 to 3. */
    public native int getReflectionMapMode();

    /** Returns the strength of the reflection map, 0 to 1. */
    public native float getReflectionMapStrength();

    /** Returns the offset of the reflection map as a new vector (z = 0). */
    public native IVector3D getRefOffset();

    /** Returns the scale of the reflection map as a new vector (z = 0). */
    public native IVector3D getRefScale();

    /** Returns the scale of the texture as a new vector (z = 0). */
    public native IVector3D getScale();

    /** Returns the self-illumination, 0 to 1. */
    public native float getSelfIllumination();

    /** Returns the shader. */
    public native int getShader();

    /** Returns the angle above which an edge is drawn as sharp, in degrees. */
    public native float getSharpEdgeCreaseAngle();

    /** Returns the thickness of sharp edge lines, 0 to 255. */
    public native int getSharpEdgeThickness();

    /** Returns the shininess, 0 to 1. */
    public native float getShininess();

    /** Returns the strength of the specular highlight. */
    public native float getShininessStrength();

    /** Returns the thickness of silhouette edge lines, 0 to 255. */
    public native int getSilhouetteEdgeThickness();

    /** Returns the specular colour as 0xRRGGBB. */
    public native int getSpecularColor();

    /** Returns how texture coordinates are made, 0 to 2. */
    public native int getTexCoordMode();

    /** Returns how the material is blended when not opaque, 0 to 2. */
    public native int getTransparencyType();

    /** Sets the ambient colour as 0xRRGGBB (the top byte is ignored). */
    public native void setAmbientColor(int rgb);

    /** Sets the angle of the texture, in degrees. */
    public native void setAngle(float value);

    /** Sets the thickness of boundary edge lines; the low 8 bits are stored. */
    public native void setBoundaryEdgeThickness(int value);

    /**
     * Sets the image of the bump map (a URL, plasma, shadow-map, video or capture image); null
     * clears it.
     */
    public native void setBumpMap(IImage image);

    /** Sets the strength of the bump map, 0 to 1. */
    public native void setBumpMapStrength(float value);

    /** Sets the colour of boundary edge lines as 0xRRGGBB (the top byte is ignored). */
    public native void setColBoundaryEdge(int rgb);

    /**
     * Sets the image of the colour map (a URL, plasma, shadow-map, video or capture image); null
     * clears it.
     */
    public native void setColorMap(IImage image);

    /** Switches all filtering of the colour map on (flags 7) or off (flags 0). */
    public native void setColorMapFilter(boolean on);

    /** Sets the filtering flags of the colour map (1, 2 and 4). */
    public native void setColorMapFilteringFlags(int rgb);

    /** Sets how the colour map is combined with the surface, 0 to 3. */
    public native void setColorMapMode(int rgb);

    /** Sets the strength of the colour map, 0 to 1. */
    public native void setColorMapStrength(float value);

    /** Sets the colour of sharp edge lines as 0xRRGGBB (the top byte is ignored). */
    public native void setColSharpEdge(int rgb);

    /** Sets the colour of silhouette edge lines as 0xRRGGBB (the top byte is ignored). */
    public native void setColSilhouetteEdge(int rgb);

    /** Sets the diffuse colour as 0xRRGGBB (the top byte is ignored). */
    public native void setDiffuseColor(int rgb);

    /** Sets whether both sides of the facets are drawn. */
    public native void setDoubleSided(boolean on);

    /** Sets the texture filter level, 0 to 1. */
    public native void setFilterLevel(float value);

    /** Sets the offset of the texture (z is ignored). */
    public native void setOffset(IVector3D v);

    /** Sets the offset of the texture. */
    public native void setOffsetXY(float x, float y);

    /** Sets the opacity, 0 to 1. */
    public native void setOpacity(float value);

    /** Sets how the opacity falls off towards the silhouette, -1 to 1. */
    public native void setOpacityFalloff(float value);

    /**
     * Sets the image of the opacity map (a URL, plasma, shadow-map, video or capture image); null
     * clears it.
     */
    public native void setOpacityMap(IImage image);

    /**
     * Sets whether the opacity map's alpha channel (rather than its brightness) gives the opacity.
     */
    public native void setOpacityMapAlphaChannel(boolean on);

    /** Sets the strength of the opacity map, 0 to 1. */
    public native void setOpacityMapStrength(float value);

    /** Sets the angle of the reflection map, in degrees. */
    public native void setRefAngle(float value);

    /**
     * Sets the image of the reflection map (a URL, plasma, shadow-map, video or capture image);
     * null clears it.
     */
    public native void setReflectionMap(IImage image);

    /** Switches all filtering of the reflection map on (flags 7) or off (flags 0). */
    public native void setReflectionMapFilter(boolean on);

    /** Sets the filtering flags of the reflection map (1, 2 and 4). */
    public native void setReflectionMapFilteringFlags(int value);

    /** Sets how the reflection map is combined with the surface, 0 to 3. */
    public native void setReflectionMapMode(int value);

    /** Sets the strength of the reflection map, 0 to 1. */
    public native void setReflectionMapStrength(float value);

    /** Sets the offset of the reflection map (z is ignored). */
    public native void setRefOffset(IVector3D v);

    /** Sets the offset of the reflection map. */
    public native void setRefOffsetXY(float x, float y);

    /** Sets the scale of the reflection map (x and y not 0; z is ignored). */
    public native void setRefScale(IVector3D v);

    /** Sets the scale of the reflection map (neither 0). */
    public native void setRefScaleXY(float x, float y);

    /** Sets the scale of the texture (x and y not 0; z is ignored). */
    public native void setScale(IVector3D v);

    /** Sets the scale of the texture (neither 0). */
    public native void setScaleXY(float x, float y);

    /** Sets the self-illumination, 0 to 1. */
    public native void setSelfIllumination(float value);

    /** Sets the shader. */
    public native void setShader(int value);

    /** Sets the angle above which an edge is drawn as sharp, in degrees. */
    public native void setSharpEdgeCreaseAngle(float value);

    /** Sets the thickness of sharp edge lines; the low 8 bits are stored. */
    public native void setSharpEdgeThickness(int value);

    /**
     * Sets the shininess (0 or more, stored at most 1); the specular power becomes 2 to the power
     * 10 x shininess.
     */
    public native void setShininess(float value);

    /** Sets the strength of the specular highlight (0 or more). */
    public native void setShininessStrength(float value);

    /** Sets the thickness of silhouette edge lines; the low 8 bits are stored. */
    public native void setSilhouetteEdgeThickness(int value);

    /** Sets the specular colour as 0xRRGGBB (the top byte is ignored). */
    public native void setSpecularColor(int rgb);

    /** Sets how texture coordinates are made, 0 to 2. */
    public native void setTexCoordMode(int value);

    /** Sets how the material is blended when not opaque, 0 to 2. */
    public native void setTransparencyType(int value);
}
