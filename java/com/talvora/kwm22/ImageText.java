package com.talvora.kwm22;

/** An image of text rendered with a font, style, alignment and antialiasing. */
public class ImageText extends Node implements IImage {
    /** Makes an unbound wrapper; the module makes the wrappers of live objects and sets their handle. */
    public ImageText() {}

    /** Block cache. */
    public native void blockCache(boolean block);

    /** Returns the anti alias. */
    public native int getAntiAlias();

    /** Returns the background opacity, 0 to 1. */
    public native float getBackgroundOpacity();

    /** Returns the char set. */
    public native int getCharSet();

    /** Returns the color as 0xRRGGBB. */
    public native int getColor();

    /** Returns the font name. */
    public native String getFontName();

    /** Returns the font size. */
    public native int getFontSize();

    /** Returns the foreground opacity, 0 to 1. */
    public native float getForegroundOpacity();

    /** Returns the image height. */
    public native int getImageHeight();

    /** Returns the image width. */
    public native int getImageWidth();

    /** Returns the style. */
    public native int getStyle();

    /** Returns the text. */
    public native String getText();

    /** Returns the text alignment. */
    public native int getTextAlignment();

    /** Returns the type. */
    public native int getType();

    /** Tells whether the object is available. */
    public native boolean isAvailable();

    /** Sets the anti alias. */
    public native void setAntiAlias(int value);

    /** Sets the background opacity, 0 to 1. */
    public native void setBackgroundOpacity(float value);

    /** Sets the char set. */
    public native void setCharSet(int value);

    /** Sets the color as 0xRRGGBB. */
    public native void setColor(int value);

    /** Sets the font name. */
    public native void setFontName(String value);

    /** Sets the font size. */
    public native void setFontSize(int value);

    /** Sets the foreground opacity, 0 to 1. */
    public native void setForegroundOpacity(float value);

    /** Sets the image height. */
    public native void setImageHeight(int value);

    /** Sets the image width. */
    public native void setImageWidth(int value);

    /** Sets the style. */
    public native void setStyle(int value);

    /** Sets the text. */
    public native void setText(String value);

    /** Sets the text alignment. */
    public native void setTextAlignment(int value);
}
