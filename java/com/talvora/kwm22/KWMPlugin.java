package com.talvora.kwm22;

import netscape.plugin.Plugin;

/**
 * The scripting face of one embedded world: the page's handle on the plug-in instance, its view,
 * its renderer settings and statistics, its cursor and its listeners. The browser makes one per
 * embed and sets its peer; {@link #getWorld()} leads to everything the world holds.
 */
public class KWMPlugin extends Plugin {
    /** {@link #setMouseCursor(int)}: the arrow. */
    public static final int CURSOR_ARROW = 0;
    /** {@link #setMouseCursor(int)}: the hourglass. */
    public static final int CURSOR_WAIT = 1;
    /** {@link #setMouseCursor(int)}: the pointing hand. */
    public static final int CURSOR_HAND = 2;
    /** {@link #setMouseCursor(int)}: the closed, grabbing hand. */
    public static final int CURSOR_GRAB = 3;
    /** {@link #setMouseCursor(int)}: no cursor of the plug-in's own (as any value outside 0..3). */
    public static final int CURSOR_NONE = -1;

    /** Debug feature "BYTE": world bytes received before the current world started (read only). */
    public static final int DEBUG_BYTE = 0x42595445;
    /** Debug feature "CCSU": the operating-system flag the probe reported. */
    public static final int DEBUG_CCSU = 0x43435355;
    /**
     * Debug feature "MDIF": when set, pick rays miss nodes whose name begins with '%' (each node
     * decides the first time a ray tests it).
     */
    public static final int DEBUG_MDIF = 0x4D444946;
    /** Debug feature "PNSK": the mask applied to the processor features the probe found. */
    public static final int DEBUG_PNSK = 0x504E534B;
    /** Debug feature "PTYP": the processor features in use, after the mask (read only). */
    public static final int DEBUG_PTYP = 0x50545950;

    /** Renderer feature: use the software renderer (in an offer: the renderer is usable). */
    public static final int FEATURE_SOFTWARE = 0x0001;
    /**
     * Renderer feature: use the device renderer with every requested feature required, and more
     * meshes through the software geometry pipeline.
     */
    public static final int FEATURE_DEVICE_TNL = 0x0002;
    /** Renderer feature: use the device renderer with nothing required. */
    public static final int FEATURE_DEVICE = 0x0004;
    /** Renderer feature: use the device renderer, every requested feature required. */
    public static final int FEATURE_DEVICE_STRICT = 0x0008;
    /** Renderer feature: edge antialiasing. */
    public static final int FEATURE_EDGE_ANTIALIAS = 0x0080;
    /** Renderer feature: textures with alpha. */
    public static final int FEATURE_ALPHA_TEXTURES = 0x0100;
    /** Renderer feature: additive alpha blending. */
    public static final int FEATURE_ADDITIVE_BLEND = 0x0200;
    /** Renderer feature: textures of 24 bits or more. */
    public static final int FEATURE_DEEP_TEXTURES = 0x0800;
    /** Renderer feature: linear filtering between mip levels. */
    public static final int FEATURE_LINEAR_MIPMAP = 0x1000;
    /** Renderer feature: projected texture coordinates. */
    public static final int FEATURE_PROJECTED_TEXCOORDS = 0x2000;

    /** Makes a plug-in object; the browser sets its peer before a page script sees it. */
    public KWMPlugin() {}

    /**
     * Registers a listener for this embed's events and returns its index for {@link
     * #removeListener(int)}.
     */
    public native int addListener(BrowserListener listener);

    /** Returns a new vector holding (x, y, z). */
    public native IVector3D createVector(float x, float y, float z);

    /** Returns the average frame rate since the renderer started, in frames per second. */
    public native float getAverageFrameRate();

    /**
     * Returns the value of a debug feature, named by its four-character code (see the {@code
     * DEBUG_} constants); 0 for an unknown code.
     */
    public native int getDebugFeature(int code);

    /** Tells whether the world's updates are switched off. */
    public native boolean getDisableUpdate();

    /** Returns the number of polygons drawn in the last frame. */
    public native int getDrawnPolygons();

    /** Returns the number of frames rendered. */
    public native int getFrameCount();

    /** Returns the current frame rate, in frames per second. */
    public native float getFrameRate();

    /** Returns the height of the plug-in's view, in pixels. */
    public native int getHeight();

    /** Returns the share of the processor the world's updates take. */
    public native float getProcessorUtilization();

    /**
     * Returns the renderer feature flags of the current world (the {@code FEATURE_} bits); 0
     * without a renderer.
     */
    public native int getRendererFeatures();

    /** Returns the number of polygons in the last frame's scene, drawn or not. */
    public native int getTotalPolygons();

    /** Tells whether the plug-in draws over the page with a transparent background. */
    public native boolean getTransparent();

    /** Returns the module's build number (5011). */
    public native int getVerBuild();

    /** Returns the module's major version (2). */
    public native int getVerMajor();

    /** Returns the module's minor version (2). */
    public native int getVerMinor();

    /** Returns the width of the plug-in's view, in pixels. */
    public native int getWidth();

    /** Returns the world the plug-in shows now, or null when it has none. */
    public native IWorld getWorld();

    /** Tells whether frames are antialiased. */
    public native boolean isAntialiased();

    /** Tells whether frames are dithered for the page. */
    public native boolean isDithered();

    /** Tells whether the world has started (a {@code worldStart} event was sent). */
    public native boolean isWorldStarted();

    /** Releases the mouse capture that {@link #setMouseCapture()} took. */
    public native void releaseMouseCapture();

    /** Removes the listener at the given index; the other listeners keep their indexes. */
    public native void removeListener(int index);

    /** Switches antialiasing of frames on or off. */
    public native void setAntialiased(boolean on);

    /**
     * Makes a frame of a world image the mouse cursor, with its hot spot at (x, y) in image pixels.
     */
    public native void setCustomMouseCursor(String image, int frame, int x, int y);

    /**
     * Sets a debug feature, named by its four-character code; unknown and read-only codes are
     * ignored.
     */
    public native void setDebugFeature(int code, int value);

    /**
     * Switches the world's updates off (true) or back on (false, which also asks for an update).
     */
    public native void setDisableUpdate(boolean on);

    /** Switches dithering of frames on or off. */
    public native void setDithered(boolean on);

    /**
     * Captures the mouse for the plug-in's window, so that it hears the mouse outside its area too.
     */
    public native void setMouseCapture();

    /**
     * Sets one of the standard cursors ({@code CURSOR_ARROW} .. {@code CURSOR_GRAB}); any other
     * value removes the plug-in's cursor.
     */
    public native void setMouseCursor(int type);

    /**
     * Asks for a renderer with the given feature flags (the {@code FEATURE_} bits); the plug-in
     * keeps the software renderer when no device offers them.
     */
    public native void setRendererFeatures(int value);

    /** Sets whether the plug-in draws over the page with a transparent background. */
    public native void setTransparent(boolean on);

    /** Starts the downloads the world marked as not important. */
    public native void startUnimportantDownloads();
}
