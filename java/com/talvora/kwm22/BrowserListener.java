package com.talvora.kwm22;

/**
 * Hears the events of one embed's world. Register with {@link KWMPlugin#addListener}; every
 * call comes on the plug-in's window thread, in registration order, with the world locked, so a
 * listener may call back into the module. Mouse positions are plug-in pixels; {@code flags} is a
 * sum of the {@code FLAG_} bits. Extend {@link BrowserListenerAdapter} to hear only some events.
 */
public interface BrowserListener {
    /** Mouse flag: the Control key is down. */
    int FLAG_CONTROL = 1;
    /** Mouse flag: the Shift key is down. */
    int FLAG_SHIFT = 2;
    /** Mouse flag: the left button is down. */
    int FLAG_LBUTTON = 4;
    /** Mouse flag: the right button is down. */
    int FLAG_RBUTTON = 8;
    /** Mouse flag: the middle button is down. */
    int FLAG_MBUTTON = 16;

    /** The world is ready and starts running (a listener added later gets this at once). */
    void worldStart();

    /** The world's own download has finished. */
    void worldComplete();

    /** The plug-in stops its world. */
    void worldStop();

    /** The mouse moved over the plug-in. */
    void mouseMove(int flags, short x, short y);

    /** The left button went down. */
    void mouseLButtonDown(int flags, short x, short y);

    /** The left button went up. */
    void mouseLButtonUp(int flags, short x, short y);

    /** The right button went down. */
    void mouseRButtonDown(int flags, short x, short y);

    /** The right button went up. */
    void mouseRButtonUp(int flags, short x, short y);

    /** The middle button went down. */
    void mouseMButtonDown(int flags, short x, short y);

    /** The middle button went up. */
    void mouseMButtonUp(int flags, short x, short y);

    /** The wheel turned; delta in multiples of 120, positive away from the user. */
    void mouseWheel(int flags, short x, short y, int delta);

    /**
     * A model update ran at world time {@code time} (seconds), after the frame's animation events;
     * the mouse state is the last one seen (all 0 before any).
     */
    void update(float time, int flags, short x, short y);

    /** An animation started. */
    void animationStart(IAnimation animation);

    /** A running animation stopped. */
    void animationStop(IAnimation animation);

    /** A running animation went into its next loop. */
    void animationLoop(IAnimation animation);

    /** A streamed animation played past the keys received so far. */
    void animationOverrun(IAnimationURL animation);

    /** An update passed the time of one of the animation's named events. */
    void animationEvent(IAnimation animation, String name);

    /**
     * The download of a URL image, video, clipart or streamed animation can be used; {@code object}
     * is null for other kinds.
     */
    void downloadReady(INode object, int status);

    /**
     * The download of a URL image, video, clipart or streamed animation finished; {@code object} is
     * null for other kinds.
     */
    void downloadComplete(INode object, int status);

    /** A video started playing. */
    void videoStart(IVideoURL video);

    /** A video stopped playing. */
    void videoStop(IVideoURL video);

    /** A video went into its next loop. */
    void videoLoop(IVideoURL video);
}
