package com.talvora.kwm22;

/** A material. */
public interface IMaterial extends INode {
    /** Returns the ambient colour as 0xRRGGBB. */
    int getAmbientColor();

    /** Returns the angle of the texture, in degrees. */
    float getAngle();

    /** Returns the thickness of boundary edge lines, 0 to 255. */
    int getBoundaryEdgeThickness();

    /** Returns the image of the bump map, or null. */
    IImage getBumpMap();

    /** Returns the strength of the bump map, 0 to 1. */
    float getBumpMapStrength();

    /** Returns the colour of boundary edge lines as 0xRRGGBB. */
    int getColBoundaryEdge();

    /** Returns the image of the colour map, or null. */
    IImage getColorMap();

    /** Tells whether the colour map is filtered (any of its filtering flags 1, 2, 4 set). */
    boolean getColorMapFilter();

    /** Returns the filtering flags of the colour map (1, 2 and 4). */
    int getColorMapFilteringFlags();

    /** Returns how the colour map is combined with the surface, 0 to 3. */
    int getColorMapMode();

    /** Returns the strength of the colour map, 0 to 1. */
    float getColorMapStrength();

    /** Returns the colour of sharp edge lines as 0xRRGGBB. */
    int getColSharpEdge();

    /** Returns the colour of silhouette edge lines as 0xRRGGBB. */
    int getColSilhouetteEdge();

    /** Returns the diffuse colour as 0xRRGGBB. */
    int getDiffuseColor();

    /** Tells whether both sides of the facets are drawn. */
    boolean getDoubleSided();

    /** Returns the texture filter level, 0 to 1. */
    float getFilterLevel();

    /** Returns the offset of the texture as a new vector (z = 0). */
    IVector3D getOffset();

    /** Returns the opacity, 0 to 1. */
    float getOpacity();

    /** Returns how the opacity falls off towards the silhouette, -1 to 1. */
    float getOpacityFalloff();

    /** Returns the image of the opacity map, or null. */
    IImage getOpacityMap();

    /**
     * Tells whether the opacity map's alpha channel (rather than its brightness) gives the opacity.
     */
    boolean getOpacityMapAlphaChannel();

    /** Returns the strength of the opacity map, 0 to 1. */
    float getOpacityMapStrength();

    /** Returns the angle of the reflection map, in degrees. */
    float getRefAngle();

    /** Returns the image of the reflection map, or null. */
    IImage getReflectionMap();

    /** Tells whether the reflection map is filtered (any of its filtering flags 1, 2, 4 set). */
    boolean getReflectionMapFilter();

    /** Returns the filtering flags of the reflection map (1, 2 and 4). */
    int getReflectionMapFilteringFlags();

    /** Returns how the reflection map is combined with the surface, 0 to 3. */
    int getReflectionMapMode();

    /** Returns the strength of the reflection map, 0 to 1. */
    float getReflectionMapStrength();

    /** Returns the offset of the reflection map as a new vector (z = 0). */
    IVector3D getRefOffset();

    /** Returns the scale of the reflection map as a new vector (z = 0). */
    IVector3D getRefScale();

    /** Returns the scale of the texture as a new vector (z = 0). */
    IVector3D getScale();

    /** Returns the self-illumination, 0 to 1. */
    float getSelfIllumination();

    /** Returns the shader. */
    int getShader();

    /** Returns the angle above which an edge is drawn as sharp, in degrees. */
    float getSharpEdgeCreaseAngle();

    /** Returns the thickness of sharp edge lines, 0 to 255. */
    int getSharpEdgeThickness();

    /** Returns the shininess, 0 to 1. */
    float getShininess();

    /** Returns the strength of the specular highlight. */
    float getShininessStrength();

    /** Returns the thickness of silhouette edge lines, 0 to 255. */
    int getSilhouetteEdgeThickness();

    /** Returns the specular colour as 0xRRGGBB. */
    int getSpecularColor();

    /** Returns how texture coordinates are made, 0 to 2. */
    int getTexCoordMode();

    /** Returns how the material is blended when not opaque, 0 to 2. */
    int getTransparencyType();

    /** Sets the ambient colour as 0xRRGGBB (the top byte is ignored). */
    void setAmbientColor(int rgb);

    /** Sets the angle of the texture, in degrees. */
    void setAngle(float value);

    /** Sets the thickness of boundary edge lines; the low 8 bits are stored. */
    void setBoundaryEdgeThickness(int value);

    /**
     * Sets the image of the bump map (a URL, plasma, shadow-map, video or capture image); null
     * clears it.
     */
    void setBumpMap(IImage image);

    /** Sets the strength of the bump map, 0 to 1. */
    void setBumpMapStrength(float value);

    /** Sets the colour of boundary edge lines as 0xRRGGBB (the top byte is ignored). */
    void setColBoundaryEdge(int rgb);

    /**
     * Sets the image of the colour map (a URL, plasma, shadow-map, video or capture image); null
     * clears it.
     */
    void setColorMap(IImage image);

    /** Switches all filtering of the colour map on (flags 7) or off (flags 0). */
    void setColorMapFilter(boolean on);

    /** Sets the filtering flags of the colour map (1, 2 and 4). */
    void setColorMapFilteringFlags(int rgb);

    /** Sets how the colour map is combined with the surface, 0 to 3. */
    void setColorMapMode(int rgb);

    /** Sets the strength of the colour map, 0 to 1. */
    void setColorMapStrength(float value);

    /** Sets the colour of sharp edge lines as 0xRRGGBB (the top byte is ignored). */
    void setColSharpEdge(int rgb);

    /** Sets the colour of silhouette edge lines as 0xRRGGBB (the top byte is ignored). */
    void setColSilhouetteEdge(int rgb);

    /** Sets the diffuse colour as 0xRRGGBB (the top byte is ignored). */
    void setDiffuseColor(int rgb);

    /** Sets whether both sides of the facets are drawn. */
    void setDoubleSided(boolean on);

    /** Sets the texture filter level, 0 to 1. */
    void setFilterLevel(float value);

    /** Sets the offset of the texture (z is ignored). */
    void setOffset(IVector3D v);

    /** Sets the offset of the texture. */
    void setOffsetXY(float x, float y);

    /** Sets the opacity, 0 to 1. */
    void setOpacity(float value);

    /** Sets how the opacity falls off towards the silhouette, -1 to 1. */
    void setOpacityFalloff(float value);

    /**
     * Sets the image of the opacity map (a URL, plasma, shadow-map, video or capture image); null
     * clears it.
     */
    void setOpacityMap(IImage image);

    /**
     * Sets whether the opacity map's alpha channel (rather than its brightness) gives the opacity.
     */
    void setOpacityMapAlphaChannel(boolean on);

    /** Sets the strength of the opacity map, 0 to 1. */
    void setOpacityMapStrength(float value);

    /** Sets the angle of the reflection map, in degrees. */
    void setRefAngle(float value);

    /**
     * Sets the image of the reflection map (a URL, plasma, shadow-map, video or capture image);
     * null clears it.
     */
    void setReflectionMap(IImage image);

    /** Switches all filtering of the reflection map on (flags 7) or off (flags 0). */
    void setReflectionMapFilter(boolean on);

    /** Sets the filtering flags of the reflection map (1, 2 and 4). */
    void setReflectionMapFilteringFlags(int value);

    /** Sets how the reflection map is combined with the surface, 0 to 3. */
    void setReflectionMapMode(int value);

    /** Sets the strength of the reflection map, 0 to 1. */
    void setReflectionMapStrength(float value);

    /** Sets the offset of the reflection map (z is ignored). */
    void setRefOffset(IVector3D v);

    /** Sets the offset of the reflection map. */
    void setRefOffsetXY(float x, float y);

    /** Sets the scale of the reflection map (x and y not 0; z is ignored). */
    void setRefScale(IVector3D v);

    /** Sets the scale of the reflection map (neither 0). */
    void setRefScaleXY(float x, float y);

    /** Sets the scale of the texture (x and y not 0; z is ignored). */
    void setScale(IVector3D v);

    /** Sets the scale of the texture (neither 0). */
    void setScaleXY(float x, float y);

    /** Sets the self-illumination, 0 to 1. */
    void setSelfIllumination(float value);

    /** Sets the shader. */
    void setShader(int value);

    /** Sets the angle above which an edge is drawn as sharp, in degrees. */
    void setSharpEdgeCreaseAngle(float value);

    /** Sets the thickness of sharp edge lines; the low 8 bits are stored. */
    void setSharpEdgeThickness(int value);

    /**
     * Sets the shininess (0 or more, stored at most 1); the specular power becomes 2 to the power
     * 10 x shininess.
     */
    void setShininess(float value);

    /** Sets the strength of the specular highlight (0 or more). */
    void setShininessStrength(float value);

    /** Sets the thickness of silhouette edge lines; the low 8 bits are stored. */
    void setSilhouetteEdgeThickness(int value);

    /** Sets the specular colour as 0xRRGGBB (the top byte is ignored). */
    void setSpecularColor(int rgb);

    /** Sets how texture coordinates are made, 0 to 2. */
    void setTexCoordMode(int value);

    /** Sets how the material is blended when not opaque, 0 to 2. */
    void setTransparencyType(int value);
}
