package com.talvora.kwm22;

/** A world: its scene and background trees, its images, materials and animations, its camera and its clock. */
public class World extends KWMObject implements IWorld {
    /** Makes an unbound wrapper; the module makes the wrappers of live objects and sets their handle. */
    public World() {}

    /** Apply animation. */
    public native int applyAnimation(String sourceName, String newName, String findText, String replaceText, String startNodeName);

    /** Find animation. */
    public native IAnimation findAnimation(String name);

    /** Find background node. */
    public native ISceneNode findBackgroundNode(String name);

    /** Find image. */
    public native IImage findImage(String name);

    /** Find material. */
    public native IMaterial findMaterial(String name);

    /** Find scene node. */
    public native ISceneNode findSceneNode(String name);

    /** Find scene node under. */
    public native ISceneNode findSceneNodeUnder(String name, ISceneNode node);

    /** Fire ray. */
    public native IRayIntersection fireRay(short x, short y);

    /** Returns the animation. */
    public native IAnimation getAnimation(int index);

    /** Returns the background root. */
    public native ISceneNode getBackgroundRoot();

    /** Returns the current camera. */
    public native ICamera getCurrentCamera();

    /** Returns the image. */
    public native IImage getImage(int index);

    /** Returns the image capture. */
    public native IImageCapture getImageCapture(String name, int width, int height);

    /** Returns the LOD scale. */
    public native float getLODScale();

    /** Returns the material. */
    public native IMaterial getMaterial(int index);

    /** Returns the max frame rate. */
    public native float getMaxFrameRate();

    /** Returns the num animations. */
    public native int getNumAnimations();

    /** Returns the num images. */
    public native int getNumImages();

    /** Returns the num materials. */
    public native int getNumMaterials();

    /** Returns the scene root. */
    public native ISceneNode getSceneRoot();

    /** Returns the time, in seconds. */
    public native float getTime();

    /** Returns the time last update, in seconds. */
    public native float getTimeLastUpdate();

    /** Returns the time per frame, in seconds. */
    public native float getTimePerFrame();

    /** Sets the current camera. */
    public native void setCurrentCamera(ICamera camera);

    /** Sets the LOD scale. */
    public native void setLODScale(float value);

    /** Sets the max frame rate. */
    public native void setMaxFrameRate(float value);

    /** Sets the needs update. */
    public native void setNeedsUpdate();
}
