package com.talvora.kwm22;

/** A point, spot or parallel light, with the list of subtrees it includes or excludes. */
public class Light extends SceneNode {
    /** Makes an unbound wrapper; the module makes the ones that reach engine objects. */
    public Light() {}

    /** Adds a node's subtree to the light's include/exclude list. */
    public native void eilistAdd(ISceneNode node);

    /** Tells whether a node is in the light's include/exclude list. */
    public native boolean eilistContains(ISceneNode node);

    /** Empties the light's include/exclude list. */
    public native void eilistEmpty();

    /**
     * Returns the nearest of the node and its ancestors that is in the include/exclude list, or
     * null.
     */
    public native ISceneNode eilistFindAncestorOf(ISceneNode node);

    /** Tells whether the include/exclude list is empty. */
    public native boolean eilistIsEmpty();

    /**
     * Tells whether the listed subtrees are excluded from the light (true) or the only ones it
     * lights (false).
     */
    public native boolean eilistIsExclude();

    /** Removes a node from the light's include/exclude list. */
    public native void eilistRemove(ISceneNode node);

    /** Makes the list exclude the listed subtrees (true) or include only them (false). */
    public native void eilistSetExclude(boolean value);

    /** Returns the beam width of a spot light. */
    public native float getBeamWidth();

    /** Returns the brightness (0 or more). */
    public native float getBrightness();

    /** Returns the light's colour as 0xRRGGBB. */
    public native int getColor();

    /** Returns how the light decays with distance: 0, 1 or 2. */
    public native int getDecay();

    /** Returns the distance at which the decay starts, in world units. */
    public native float getDecayStart();

    /** Returns the inner beam width of a spot light. */
    public native float getInnerBeamWidth();

    /** Tells whether the light lights diffusely. */
    public native boolean isDiffuse();

    /** Tells whether the light is parallel (its rays all point one way). */
    public native boolean isParallel();

    /** Tells whether the light casts shadows onto shadow maps. */
    public native boolean isShadowCaster();

    /** Tells whether the light makes specular highlights. */
    public native boolean isSpecular();

    /** Sets the beam width of a spot light (0 or more). */
    public native void setBeamWidth(float value);

    /** Sets the brightness; a negative value is stored as 0. */
    public native void setBrightness(float value);

    /** Sets the light's colour as 0xRRGGBB (the top byte is ignored). */
    public native void setColor(int rgb);

    /** Sets how the light decays with distance: 0, 1 or 2. */
    public native void setDecay(int value);

    /** Sets the distance at which the decay starts, in world units (greater than 0). */
    public native void setDecayStart(float value);

    /** Sets whether the light lights diffusely. */
    public native void setDiffuse(boolean on);

    /** Sets the inner beam width of a spot light (0 or more). */
    public native void setInnerBeamWidth(float value);

    /** Sets whether the light is parallel. */
    public native void setParallel(boolean on);

    /** Sets whether the light casts shadows onto shadow maps. */
    public native void setShadowCaster(boolean on);

    /** Sets whether the light makes specular highlights. */
    public native void setSpecular(boolean on);
}
