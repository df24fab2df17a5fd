package com.talvora.kwm22;

/** A material. */
public interface IMaterial extends INode {
    /** Returns the ambient color as 0xRRGGBB. */
    int getAmbientColor();

    /** Returns the angle, in degrees. */
    float getAngle();

    /** Returns the boundary edge thickness. */
    int getBoundaryEdgeThickness();

    /** Returns the bump map. */
    IImage getBumpMap();

    /** Returns the bump map strength, 0 to 1. */
    float getBumpMapStrength();

    /** Returns the col boundary edge as 0xRRGGBB. */
    int getColBoundaryEdge();

    /** Returns the color map as 0xRRGGBB. */
    IImage getColorMap();

    /** Tells whether the color map filter. */
    boolean getColorMapFilter();

    /** Returns the color map filtering flags as 0xRRGGBB. */
    int getColorMapFilteringFlags();

    /** Returns the color map mode as 0xRRGGBB. */
    int getColorMapMode();

    /** Returns the color map strength, 0 to 1. */
    float getColorMapStrength();

    /** Returns the col sharp edge as 0xRRGGBB. */
    int getColSharpEdge();

    /** Returns the col silhouette edge as 0xRRGGBB. */
    int getColSilhouetteEdge();

    /** Returns the diffuse color as 0xRRGGBB. */
    int getDiffuseColor();

    /** Tells whether the double sided. */
    boolean getDoubleSided();

    /** Returns the filter level, 0 to 1. */
    float getFilterLevel();

    /** Returns the offset as a new vector. */
    IVector3D getOffset();

    /** Returns the opacity, 0 to 1. */
    float getOpacity();

    /** Returns the opacity falloff, 0 to 1. */
    float getOpacityFalloff();

    /** Returns the opacity map. */
    IImage getOpacityMap();

    /** Tells whether the opacity map alpha channel. */
    boolean getOpacityMapAlphaChannel();

    /** Returns the opacity map strength, 0 to 1. */
    float getOpacityMapStrength();

    /** Returns the ref angle, in degrees. */
    float getRefAngle();

    /** Returns the reflection map. */
    IImage getReflectionMap();

    /** Tells whether the reflection map filter. */
    boolean getReflectionMapFilter();

    /** Returns the reflection map filtering flags. */
    int getReflectionMapFilteringFlags();

    /** Returns the reflection map mode. */
    int getReflectionMapMode();

    /** Returns the reflection map strength, 0 to 1. */
    float getReflectionMapStrength();

    /** Returns the ref offset as a new vector. */
    IVector3D getRefOffset();

    /** Returns the ref scale as a new vector. */
    IVector3D getRefScale();

    /** Returns the scale as a new vector. */
    IVector3D getScale();

    /** Returns the self illumination, 0 to 1. */
    float getSelfIllumination();

    /** Returns the shader. */
    int getShader();

    /** Returns the sharp edge crease angle, in degrees. */
    float getSharpEdgeCreaseAngle();

    /** Returns the sharp edge thickness. */
    int getSharpEdgeThickness();

    /** Returns the shininess. */
    float getShininess();

    /** Returns the shininess strength, 0 to 1. */
    float getShininessStrength();

    /** Returns the silhouette edge thickness. */
    int getSilhouetteEdgeThickness();

    /** Returns the specular color as 0xRRGGBB. */
    int getSpecularColor();

    /** Returns the tex coord mode. */
    int getTexCoordMode();

    /** Returns the transparency type. */
    int getTransparencyType();

    /** Sets the ambient color as 0xRRGGBB. */
    void setAmbientColor(int value);

    /** Sets the angle, in degrees. */
    void setAngle(float value);

    /** Sets the boundary edge thickness. */
    void setBoundaryEdgeThickness(int value);

    /** Sets the bump map. */
    void setBumpMap(IImage image);

    /** Sets the bump map strength, 0 to 1. */
    void setBumpMapStrength(float value);

    /** Sets the col boundary edge as 0xRRGGBB. */
    void setColBoundaryEdge(int value);

    /** Sets the color map as 0xRRGGBB. */
    void setColorMap(IImage image);

    /** Sets the color map filter. */
    void setColorMapFilter(boolean on);

    /** Sets the color map filtering flags as 0xRRGGBB. */
    void setColorMapFilteringFlags(int value);

    /** Sets the color map mode as 0xRRGGBB. */
    void setColorMapMode(int value);

    /** Sets the color map strength, 0 to 1. */
    void setColorMapStrength(float value);

    /** Sets the col sharp edge as 0xRRGGBB. */
    void setColSharpEdge(int value);

    /** Sets the col silhouette edge as 0xRRGGBB. */
    void setColSilhouetteEdge(int value);

    /** Sets the diffuse color as 0xRRGGBB. */
    void setDiffuseColor(int value);

    /** Sets the double sided. */
    void setDoubleSided(boolean on);

    /** Sets the filter level, 0 to 1. */
    void setFilterLevel(float value);

    /** Sets the offset. */
    void setOffset(IVector3D v);

    /** Sets the offset from its two components. */
    void setOffsetXY(float x, float y);

    /** Sets the opacity, 0 to 1. */
    void setOpacity(float value);

    /** Sets the opacity falloff, 0 to 1. */
    void setOpacityFalloff(float value);

    /** Sets the opacity map. */
    void setOpacityMap(IImage image);

    /** Sets the opacity map alpha channel. */
    void setOpacityMapAlphaChannel(boolean on);

    /** Sets the opacity map strength, 0 to 1. */
    void setOpacityMapStrength(float value);

    /** Sets the ref angle, in degrees. */
    void setRefAngle(float value);

    /** Sets the reflection map. */
    void setReflectionMap(IImage image);

    /** Sets the reflection map filter. */
    void setReflectionMapFilter(boolean on);

    /** Sets the reflection map filtering flags. */
    void setReflectionMapFilteringFlags(int value);

    /** Sets the reflection map mode. */
    void setReflectionMapMode(int value);

    /** Sets the reflection map strength, 0 to 1. */
    void setReflectionMapStrength(float value);

    /** Sets the ref offset. */
    void setRefOffset(IVector3D v);

    /** Sets the ref offset from its two components. */
    void setRefOffsetXY(float x, float y);

    /** Sets the ref scale. */
    void setRefScale(IVector3D v);

    /** Sets the ref scale from its two components. */
    void setRefScaleXY(float x, float y);

    /** Sets the scale. */
    void setScale(IVector3D v);

    /** Sets the scale from its two components. */
    void setScaleXY(float x, float y);

    /** Sets the self illumination, 0 to 1. */
    void setSelfIllumination(float value);

    /** Sets the shader. */
    void setShader(int value);

    /** Sets the sharp edge crease angle, in degrees. */
    void setSharpEdgeCreaseAngle(float value);

    /** Sets the sharp edge thickness. */
    void setSharpEdgeThickness(int value);

    /** Sets the shininess. */
    void setShininess(float value);

    /** Sets the shininess strength, 0 to 1. */
    void setShininessStrength(float value);

    /** Sets the silhouette edge thickness. */
    void setSilhouetteEdgeThickness(int value);

    /** Sets the specular color as 0xRRGGBB. */
    void setSpecularColor(int value);

    /** Sets the tex coord mode. */
    void setTexCoordMode(int value);

    /** Sets the transparency type. */
    void setTransparencyType(int value);
}
