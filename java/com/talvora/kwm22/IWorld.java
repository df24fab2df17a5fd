package com.talvora.kwm22;

/** A world. */
public interface IWorld {
    /** Apply animation. */
    int applyAnimation(String sourceName, String newName, String findText, String replaceText, String startNodeName);

    /** Find animation. */
    IAnimation findAnimation(String name);

    /** Find background node. */
    ISceneNode findBackgroundNode(String name);

    /** Find image. */
    IImage findImage(String name);

    /** Find material. */
    IMaterial findMaterial(String name);

    /** Find scene node. */
    ISceneNode findSceneNode(String name);

    /** Find scene node under. */
    ISceneNode findSceneNodeUnder(String name, ISceneNode node);

    /** Fire ray. */
    IRayIntersection fireRay(short x, short y);

    /** Returns the animation. */
    IAnimation getAnimation(int index);

    /** Returns the background root. */
    ISceneNode getBackgroundRoot();

    /** Returns the current camera. */
    ICamera getCurrentCamera();

    /** Returns the image. */
    IImage getImage(int index);

    /** Returns the image capture. */
    IImageCapture getImageCapture(String name, int width, int height);

    /** Returns the LOD scale. */
    float getLODScale();

    /** Returns the material. */
    IMaterial getMaterial(int index);

    /** Returns the max frame rate. */
    float getMaxFrameRate();

    /** Returns the num animations. */
    int getNumAnimations();

    /** Returns the num images. */
    int getNumImages();

    /** Returns the num materials. */
    int getNumMaterials();

    /** Returns the scene root. */
    ISceneNode getSceneRoot();

    /** Returns the time, in seconds. */
    float getTime();

    /** Returns the time last update, in seconds. */
    float getTimeLastUpdate();

    /** Returns the time per frame, in seconds. */
    float getTimePerFrame();

    /** Sets the current camera. */
    void setCurrentCamera(ICamera camera);

    /** Sets the LOD scale. */
    void setLODScale(float value);

    /** Sets the max frame rate. */
    void setMaxFrameRate(float value);

    /** Sets the needs update. */
    void setNeedsUpdate();
}
