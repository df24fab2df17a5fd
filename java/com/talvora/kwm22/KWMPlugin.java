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
    /** {@link #setMouseCursor(int)}: no cursor of the plug-in's own (any value outside 0..3 does the same). */
    public static final int CURSOR_NONE = -1;

    /** Debug feature "BYTE": world bytes received before the current world started (read only). */
    public static final int DEBUG_BYTE = 0x42595445;
    /** Debug feature "CCSU": the operating-system flag the probe reported. */
    public static final int DEBUG_CCSU = 0x43435355;
    /** Debug feature "MDIF": when set, nodes first tested later whose name begins with '%' are not hit by pick rays. */
    public static final int DEBUG_MDIF = 0x4D444946;
    /** Debug feature "PNSK": the mask applied to the processor features the probe found. */
    public static final int DEBUG_PNSK = 0x504E534B;
    /** Debug feature "PTYP": the processor features in use, after the mask (read only). */
    public static final int DEBUG_PTYP = 0x50545950;

    /** Renderer feature: use the software renderer (in an offer: the renderer is usable). */
    public static final int FEATURE_SOFTWARE = 0x0001;
    /** Renderer feature: use the device renderer, every requested feature required, more meshes through the software pipeline. */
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

    /** Add listener. */
    public native int addListener(BrowserListener listener);

    /** Create vector. */
    public native IVector3D createVector(float x, float y, float z);

    /** Returns the average frame rate. */
    public native float getAverageFrameRate();

    /** Returns the debug feature. */
    public native int getDebugFeature(int code);

    /** Tells whether the disable update. */
    public native boolean getDisableUpdate();

    /** Returns the drawn polygons. */
    public native int getDrawnPolygons();

    /** Returns the frame count. */
    public native int getFrameCount();

    /** Returns the frame rate. */
    public native float getFrameRate();

    /** Returns the height. */
    public native int getHeight();

    /** Returns the processor utilization. */
    public native float getProcessorUtilization();

    /** Returns the renderer features. */
    public native int getRendererFeatures();

    /** Returns the total polygons. */
    public native int getTotalPolygons();

    /** Tells whether the transparent. */
    public native boolean getTransparent();

    /** Returns the ver build. */
    public native int getVerBuild();

    /** Returns the ver major. */
    public native int getVerMajor();

    /** Returns the ver minor. */
    public native int getVerMinor();

    /** Returns the width. */
    public native int getWidth();

    /** Returns the world. */
    public native IWorld getWorld();

    /** Tells whether the object is antialiased. */
    public native boolean isAntialiased();

    /** Tells whether the object is dithered. */
    public native boolean isDithered();

    /** Tells whether the object is world started. */
    public native boolean isWorldStarted();

    /** Release mouse capture. */
    public native void releaseMouseCapture();

    /** Remove listener. */
    public native void removeListener(int index);

    /** Sets the antialiased. */
    public native void setAntialiased(boolean on);

    /** Sets the custom mouse cursor. */
    public native void setCustomMouseCursor(String image, int frame, int x, int y);

    /** Sets the debug feature. */
    public native void setDebugFeature(int code, int value);

    /** Sets the disable update. */
    public native void setDisableUpdate(boolean on);

    /** Sets the dithered. */
    public native void setDithered(boolean on);

    /** Sets the mouse capture. */
    public native void setMouseCapture();

    /** Sets the mouse cursor. */
    public native void setMouseCursor(int type);

    /** Sets the renderer features. */
    public native void setRendererFeatures(int value);

    /** Sets the transparent. */
    public native void setTransparent(boolean on);

    /** Start unimportant downloads. */
    public native void startUnimportantDownloads();
}
