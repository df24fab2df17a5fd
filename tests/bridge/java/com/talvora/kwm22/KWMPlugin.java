package com.talvora.kwm22;
public class KWMPlugin extends netscape.plugin.Plugin {
    public KWMPlugin() {}
    public native int addListener(BrowserListener l);
    public native IVector3D createVector(float x, float y, float z);
    public native float getAverageFrameRate();
    public native int getDebugFeature(int code);
    public native boolean getDisableUpdate();
    public native int getDrawnPolygons();
    public native int getFrameCount();
    public native float getFrameRate();
    public native int getHeight();
    public native float getProcessorUtilization();
    public native int getRendererFeatures();
    public native int getTotalPolygons();
    public native boolean getTransparent();
    public native int getVerBuild();
    public native int getVerMajor();
    public native int getVerMinor();
    public native int getWidth();
    public native IWorld getWorld();
    public native boolean isAntialiased();
    public native boolean isDithered();
    public native boolean isWorldStarted();
    public native void releaseMouseCapture();
    public native void removeListener(int index);
    public native void setAntialiased(boolean on);
    public native void setCustomMouseCursor(String image, int frame, int x, int y);
    public native void setDebugFeature(int code, int value);
    public native void setDisableUpdate(boolean disabled);
    public native void setDithered(boolean on);
    public native void setMouseCapture();
    public native void setMouseCursor(int type);
    public native void setRendererFeatures(int features);
    public native void setTransparent(boolean on);
    public native void startUnimportantDownloads();
}
