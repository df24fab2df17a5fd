package com.talvora.kwm22;

/**
 * A world: its scene and background trees, its images, materials and animations, its camera and its
 * clock.
 */
public class World extends KWMObject implements IWorld {
    /** Makes an unbound wrapper; the module makes the ones that reach engine objects. */
    public World() {}

    /**
     * Copies animation {@code sourceName} as {@code newName} onto the nodes and materials named
     * like its targets with {@code findText} replaced by {@code replaceText}, looked up under the
     * node {@code startNodeName} (the scene root when empty); returns 0, or -1 no source, -2 name
     * taken, -3 not made, -4 no target found.
     */
    public native int applyAnimation(String sourceName, String newName, String findText,
            String replaceText, String startNodeName);

    /** Returns the animation of this name, or null. */
    public native IAnimation findAnimation(String name);

    /** Returns the node of this name in the background tree, or null. */
    public native ISceneNode findBackgroundNode(String name);

    /** Returns the image of this name, or null. */
    public native IImage findImage(String name);

    /** Returns the material of this name, or null. */
    public native IMaterial findMaterial(String name);

    /** Returns the node of this name in the scene tree, or null. */
    public native ISceneNode findSceneNode(String name);

    /** Returns the node of this name in the subtree at {@code node} (itself included), or null. */
    public native ISceneNode findSceneNodeUnder(String name, ISceneNode node);

    /**
     * Casts a pick ray through view pixel (x, y) and returns what it hit (a new result every call).
     */
    public native IRayIntersection fireRay(short x, short y);

    /** Returns the animation at this index of the world's list. */
    public native IAnimation getAnimation(int index);

    /** Returns the root of the background tree. */
    public native ISceneNode getBackgroundRoot();

    /** Returns the camera the world is drawn through, or null. */
    public native ICamera getCurrentCamera();

    /** Returns the image at this index of the world's list. */
    public native IImage getImage(int index);

    /**
     * Returns the capture image of this name, making one of width by height pixels when there is
     * none.
     */
    public native IImageCapture getImageCapture(String name, int width, int height);

    /** Returns the world's level-of-detail scale. */
    public native float getLODScale();

    /** Returns the material at this index of the world's list. */
    public native IMaterial getMaterial(int index);

    /** Returns the highest frame rate the world is updated at, in frames per second. */
    public native float getMaxFrameRate();

    /** Returns the number of animations in the world. */
    public native int getNumAnimations();

    /** Returns the number of images in the world. */
    public native int getNumImages();

    /** Returns the number of materials in the world. */
    public native int getNumMaterials();

    /** Returns the root of the scene tree. */
    public native ISceneNode getSceneRoot();

    /** Returns the world time now, in seconds. */
    public native float getTime();

    /** Returns the world time of the last model update, in seconds. */
    public native float getTimeLastUpdate();

    /** Returns the shortest time between two updates (1 / the maximum frame rate), in seconds. */
    public native float getTimePerFrame();

    /** Draws the world through this camera. */
    public native void setCurrentCamera(ICamera camera);

    /** Sets the world's level-of-detail scale. */
    public native void setLODScale(float value);

    /** Sets the highest frame rate the world is updated at, in frames per second (0 or more). */
    public native void setMaxFrameRate(float value);

    /** Asks for a model update. */
    public native void setNeedsUpdate();
}
