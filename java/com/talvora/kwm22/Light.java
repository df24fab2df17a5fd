package com.talvora.kwm22;

/** A point, spot or parallel light, with the list of subtrees it includes or excludes. */
public class Light extends SceneNode {
    /** Makes an unbound wrapper; the module makes the wrappers of live objects and sets their handle. */
    public Light() {}

    /** Eilist add. */
    public native void eilistAdd(ISceneNode node);

    /** Eilist contains. */
    public native boolean eilistContains(ISceneNode node);

    /** Eilist empty. */
    public native void eilistEmpty();

    /** Eilist find ancestor of. */
    public native ISceneNode eilistFindAncestorOf(ISceneNode node);

    /** Eilist is empty. */
    public native boolean eilistIsEmpty();

    /** Eilist is exclude. */
    public native boolean eilistIsExclude();

    /** Eilist remove. */
    public native void eilistRemove(ISceneNode node);

    /** Eilist set exclude. */
    public native void eilistSetExclude(boolean value);

    /** Returns the beam width. */
    public native float getBeamWidth();

    /** Returns the brightness. */
    public native float getBrightness();

    /** Returns the color as 0xRRGGBB. */
    public native int getColor();

    /** Returns the decay. */
    public native int getDecay();

    /** Returns the decay start. */
    public native float getDecayStart();

    /** Returns the inner beam width. */
    public native float getInnerBeamWidth();

    /** Tells whether the object is diffuse. */
    public native boolean isDiffuse();

    /** Tells whether the object is parallel. */
    public native boolean isParallel();

    /** Tells whether the object is shadow caster. */
    public native boolean isShadowCaster();

    /** Tells whether the object is specular. */
    public native boolean isSpecular();

    /** Sets the beam width. */
    public native void setBeamWidth(float value);

    /** Sets the brightness. */
    public native void setBrightness(float value);

    /** Sets the color as 0xRRGGBB. */
    public native void setColor(int value);

    /** Sets the decay. */
    public native void setDecay(int value);

    /** Sets the decay start. */
    public native void setDecayStart(float value);

    /** Sets the diffuse. */
    public native void setDiffuse(boolean on);

    /** Sets the inner beam width. */
    public native void setInnerBeamWidth(float value);

    /** Sets the parallel. */
    public native void setParallel(boolean on);

    /** Sets the shadow caster. */
    public native void setShadowCaster(boolean on);

    /** Sets the specular. */
    public native void setSpecular(boolean on);
}
