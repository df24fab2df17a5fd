package com.talvora.kwm22;

/** A material: colours, opacity, shininess, edge lines and the colour, opacity, reflection and bump maps. */
public class Material extends Node implements IMaterial {
    /** Makes an unbound wrapper; the module makes the wrappers of live objects and sets their handle. */
    public Material() {}

    /** Returns the ambient color as 0xRRGGBB. */
    public native int getAmbientColor();

    /** Returns the angle, in degrees. */
    public native float getAngle();

    /** Returns the boundary edge thickness. */
    public native int getBoundaryEdgeThickness();

    /** Returns the bump map. */
    public native IImage getBumpMap();

    /** Returns the bump map strength, 0 to 1. */
    public native float getBumpMapStrength();

    /** Returns the col boundary edge as 0xRRGGBB. */
    public native int getColBoundaryEdge();

    /** Returns the color map as 0xRRGGBB. */
    public native IImage getColorMap();

    /** Tells whether the color map filter. */
    public native boolean getColorMapFilter();

    /** Returns the color map filtering flags as 0xRRGGBB. */
    public native int getColorMapFilteringFlags();

    /** Returns the color map mode as 0xRRGGBB. */
    public native int getColorMapMode();

    /** Returns the color map strength, 0 to 1. */
    public native float getColorMapStrength();

    /** Returns the col sharp edge as 0xRRGGBB. */
    public native int getColSharpEdge();

    /** Returns the col silhouette edge as 0xRRGGBB. */
    public native int getColSilhouetteEdge();

    /** Returns the diffuse color as 0xRRGGBB. */
    public native int getDiffuseColor();

    /** Tells whether the double sided. */
    public native boolean getDoubleSided();

    /** Returns the filter level, 0 to 1. */
    public native float getFilterLevel();

    /** Returns the offset as a new vector. */
    public native IVector3D getOffset();

    /** Returns the opacity, 0 to 1. */
    public native float getOpacity();

    /** Returns the opacity falloff, 0 to 1. */
    public native float getOpacityFalloff();

    /** Returns the opacity map. */
    public native IImage getOpacityMap();

    /** Tells whether the opacity map alpha channel. */
    public native boolean getOpacityMapAlphaChannel();

    /** Returns the opacity map strength, 0 to 1. */
    public native float getOpacityMapStrength();

    /** Returns the ref angle, in degrees. */
    public native float getRefAngle();

    /** Returns the reflection map. */
    public native IImage getReflectionMap();

    /** Tells whether the reflection map filter. */
    public native boolean getReflectionMapFilter();

    /** Returns the reflection map filtering flags. */
    public native int getReflectionMapFilteringFlags();

    /** Returns the reflection map mode. */
    public native int getReflectionMapMode();

    /** Returns the reflection map strength, 0 to 1. */
    public native float getReflectionMapStrength();

    /** Returns the ref offset as a new vector. */
    public native IVector3D getRefOffset();

    /** Returns the ref scale as a new vector. */
    public native IVector3D getRefScale();

    /** Returns the scale as a new vector. */
    public native IVector3D getScale();

    /** Returns the self illumination, 0 to 1. */
    public native float getSelfIllumination();

    /** Returns the shader. */
    public native int getShader();

    /** Returns the sharp edge crease angle, in degrees. */
    public native float getSharpEdgeCreaseAngle();

    /** Returns the sharp edge thickness. */
    public native int getSharpEdgeThickness();

    /** Returns the shininess. */
    public native float getShininess();

    /** Returns the shininess strength, 0 to 1. */
    public native float getShininessStrength();

    /** Returns the silhouette edge thickness. */
    public native int getSilhouetteEdgeThickness();

    /** Returns the specular color as 0xRRGGBB. */
    public native int getSpecularColor();

    /** Returns the tex coord mode. */
    public native int getTexCoordMode();

    /** Returns the transparency type. */
    public native int getTransparencyType();

    /** Sets the ambient color as 0xRRGGBB. */
    public native void setAmbientColor(int value);

    /** Sets the angle, in degrees. */
    public native void setAngle(float value);

    /** Sets the boundary edge thickness. */
    public native void setBoundaryEdgeThickness(int value);

    /** Sets the bump map. */
    public native void setBumpMap(IImage image);

    /** Sets the bump map strength, 0 to 1. */
    public native void setBumpMapStrength(float value);

    /** Sets the col boundary edge as 0xRRGGBB. */
    public native void setColBoundaryEdge(int value);

    /** Sets the color map as 0xRRGGBB. */
    public native void setColorMap(IImage image);

    /** Sets the color map filter. */
    public native void setColorMapFilter(boolean on);

    /** Sets the color map filtering flags as 0xRRGGBB. */
    public native void setColorMapFilteringFlags(int value);

    /** Sets the color map mode as 0xRRGGBB. */
    public native void setColorMapMode(int value);

    /** Sets the color map strength, 0 to 1. */
    public native void setColorMapStrength(float value);

    /** Sets the col sharp edge as 0xRRGGBB. */
    public native void setColSharpEdge(int value);

    /** Sets the col silhouette edge as 0xRRGGBB. */
    public native void setColSilhouetteEdge(int value);

    /** Sets the diffuse color as 0xRRGGBB. */
    public native void setDiffuseColor(int value);

    /** Sets the double sided. */
    public native void setDoubleSided(boolean on);

    /** Sets the filter level, 0 to 1. */
    public native void setFilterLevel(float value);

    /** Sets the offset. */
    public native void setOffset(IVector3D v);

    /** Sets the offset from its two components. */
    public native void setOffsetXY(float x, float y);

    /** Sets the opacity, 0 to 1. */
    public native void setOpacity(float value);

    /** Sets the opacity falloff, 0 to 1. */
    public native void setOpacityFalloff(float value);

    /** Sets the opacity map. */
    public native void setOpacityMap(IImage image);

    /** Sets the opacity map alpha channel. */
    public native void setOpacityMapAlphaChannel(boolean on);

    /** Sets the opacity map strength, 0 to 1. */
    public native void setOpacityMapStrength(float value);

    /** Sets the ref angle, in degrees. */
    public native void setRefAngle(float value);

    /** Sets the reflection map. */
    public native void setReflectionMap(IImage image);

    /** Sets the reflection map filter. */
    public native void setReflectionMapFilter(boolean on);

    /** Sets the reflection map filtering flags. */
    public native void setReflectionMapFilteringFlags(int value);

    /** Sets the reflection map mode. */
    public native void setReflectionMapMode(int value);

    /** Sets the reflection map strength, 0 to 1. */
    public native void setReflectionMapStrength(float value);

    /** Sets the ref offset. */
    public native void setRefOffset(IVector3D v);

    /** Sets the ref offset from its two components. */
    public native void setRefOffsetXY(float x, float y);

    /** Sets the ref scale. */
    public native void setRefScale(IVector3D v);

    /** Sets the ref scale from its two components. */
    public native void setRefScaleXY(float x, float y);

    /** Sets the scale. */
    public native void setScale(IVector3D v);

    /** Sets the scale from its two components. */
    public native void setScaleXY(float x, float y);

    /** Sets the self illumination, 0 to 1. */
    public native void setSelfIllumination(float value);

    /** Sets the shader. */
    public native void setShader(int value);

    /** Sets the sharp edge crease angle, in degrees. */
    public native void setSharpEdgeCreaseAngle(float value);

    /** Sets the sharp edge thickness. */
    public native void setSharpEdgeThickness(int value);

    /** Sets the shininess. */
    public native void setShininess(float value);

    /** Sets the shininess strength, 0 to 1. */
    public native void setShininessStrength(float value);

    /** Sets the silhouette edge thickness. */
    public native void setSilhouetteEdgeThickness(int value);

    /** Sets the specular color as 0xRRGGBB. */
    public native void setSpecularColor(int value);

    /** Sets the tex coord mode. */
    public native void setTexCoordMode(int value);

    /** Sets the transparency type. */
    public native void setTransparencyType(int value);
}
