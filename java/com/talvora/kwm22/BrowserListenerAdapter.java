package com.talvora.kwm22;

/** A {@link BrowserListener} whose methods do nothing, to override only the events one needs. */
public class BrowserListenerAdapter implements BrowserListener {
    /** Makes a listener that ignores every event. */
    public BrowserListenerAdapter() {}

    /** Does nothing. */
    @Override
    public void worldStart() {}

    /** Does nothing. */
    @Override
    public void worldComplete() {}

    /** Does nothing. */
    @Override
    public void worldStop() {}

    /** Does nothing. */
    @Override
    public void mouseMove(int flags, short x, short y) {}

    /** Does nothing. */
    @Override
    public void mouseLButtonDown(int flags, short x, short y) {}

    /** Does nothing. */
    @Override
    public void mouseLButtonUp(int flags, short x, short y) {}

    /** Does nothing. */
    @Override
    public void mouseRButtonDown(int flags, short x, short y) {}

    /** Does nothing. */
    @Override
    public void mouseRButtonUp(int flags, short x, short y) {}

    /** Does nothing. */
    @Override
    public void mouseMButtonDown(int flags, short x, short y) {}

    /** Does nothing. */
    @Override
    public void mouseMButtonUp(int flags, short x, short y) {}

    /** Does nothing. */
    @Override
    public void mouseWheel(int flags, short x, short y, int delta) {}

    /** Does nothing. */
    @Override
    public void update(float time, int flags, short x, short y) {}

    /** Does nothing. */
    @Override
    public void animationStart(IAnimation animation) {}

    /** Does nothing. */
    @Override
    public void animationStop(IAnimation animation) {}

    /** Does nothing. */
    @Override
    public void animationLoop(IAnimation animation) {}

    /** Does nothing. */
    @Override
    public void animationOverrun(IAnimationURL animation) {}

    /** Does nothing. */
    @Override
    public void animationEvent(IAnimation animation, String name) {}

    /** Does nothing. */
    @Override
    public void downloadReady(INode object, int status) {}

    /** Does nothing. */
    @Override
    public void downloadComplete(INode object, int status) {}

    /** Does nothing. */
    @Override
    public void videoStart(IVideoURL video) {}

    /** Does nothing. */
    @Override
    public void videoStop(IVideoURL video) {}

    /** Does nothing. */
    @Override
    public void videoLoop(IVideoURL video) {}
}
