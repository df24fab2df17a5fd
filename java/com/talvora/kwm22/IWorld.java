package com.talvora.kwm22;

/** A world. */
public interface IWorld {
    /**
     * Copies animation {@code sourceName} as {@code newName} onto the nodes and materials named
     * like its targets with {@code findText} replaced by {@code replaceText}, looked up under the
     * node {@code startNodeName} (the scene root when empty); returns 0, or -1 no source, -2 name
     * taken, -3 not made, -4 no target found.
     */
    int applyAnimation(String sourceName, String newName, String findText, String replaceText,
            String startNodeName);

    /** Returns the animation of this name, or null. */
    IAnimation findAnimation(String name);

    /** Returns the node of this name in the background tree, or null. */
    ISceneNode findBackgroundNode(String name);

    /** Returns the image of this name, or null. */
    IImage findImage(String name);

    /** Returns the material of this name, or null. */
    IMaterial findMaterial(String name);

    /** Returns the node of this name in the scene tree, or null. */
    ISceneNode findSceneNode(String name);

    /** Returns the node of this name in the subtree at {@code node} (itself included), or null. */
    ISceneNode findSceneNodeUnder(String name, ISceneNode node);

    /**
     * Casts a pick ray through view pixel (x, y) and returns what it hit (a new result every call).
     */
    IRayIntersection fireRay(short x, short y);

    /** Returns the animation at this index of the world's list. */
    IAnimation getAnimation(int index);

    /** Returns the root of the background tree. */
    ISceneNode getBackgroundRoot();

    /** Returns the camera the world is drawn through, or null. */
    ICamera getCurrentCamera();

    /** Returns the image at this index of the world's list. */
    IImage getImage(int index);

    /**
     * Returns the capture image of this name, making one of width by height pixels when there is
     * none.
     */
    IImageCapture getImageCapture(String name, int width, int height);

    /** Returns the world's level-of-detail scale. */
    float getLODScale();

    /** Returns the material at this index of the world's list. */
    IMaterial getMaterial(int index);

    /** Returns the highest frame rate the world is updated at, in frames per second. */
    float getMaxFrameRate();

    /** Returns the number of animations in the world. */
    int getNumAnimations();

    /** Returns the number of images in the world. */
    int getNumImages();

    /** Returns the number of materials in the world. */
    int getNumMaterials();

    /** Returns the root of the scene tree. */
    ISceneNode getSceneRoot();

    /** Returns the world time now, in seconds. */
    float getTime();

    /** Returns the world time of the last model update, in seconds. */
    float getTimeLastUpdate();

    /** Returns the shortest time between two updates (1 / the maximum frame rate), in seconds. */
    float getTimePerFrame();

    /** Draws the world through this camera. */
    void setCurrentCamera(ICamera camera);

    /** Sets the world's level-of-detail scale. */
    void setLODScale(float value);

    /** Sets the highest frame rate the world is updated at, in frames per second (0 or more). */
    void setMaxFrameRate(float value);

    /** Asks for a model update. */
    void setNeedsUpdate();
}
