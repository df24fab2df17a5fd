package com.talvora.kwm22;

/** An image of text rendered with a font, style, alignment and antialiasing. */
public class ImageText extends Node implements IImage {
    /** Makes an unbound wrapper; the module makes the ones that reach engine objects. */
    public ImageText() {}

    /** Keeps the image from being redrawn (true) until released (false). */
    public native void blockCache(boolean block);

    /** Returns the antialiasing factor of the text: 1 (none), 2 or 4 samples per pixel each way. */
    public native int getAntiAlias();

    /** Returns the opacity of the background, 0 to 1. */
    public native float getBackgroundOpacity();

    /** Returns the character set of the font. */
    public native int getCharSet();

    /** Returns the text colour as 0xRRGGBB. */
    public native int getColor();

    /** Returns the font's face name. */
    public native String getFontName();

    /** Returns the font size (the character height the font is made with). */
    public native int getFontSize();

    /** Returns the opacity of the text, 0 to 1. */
    public native float getForegroundOpacity();

    /** Returns the height of the image, in pixels. */
    public native int getImageHeight();

    /** Returns the width of the image, in pixels. */
    public native int getImageWidth();

    /** Returns the style bits: 1 bold, 2 italic, 4 underline, 8 strike-out. */
    public native int getStyle();

    /** Returns the text. */
    public native String getText();

    /**
     * Returns the alignment, 0 to 8: value mod 3 is left, centre, right; value div 3 is top,
     * middle, bottom.
     */
    public native int getTextAlignment();

    /** Returns the type code, {@link NodeType#IMAGE_TEXT}. */
    public native int getType();

    /** Tells whether the image can be drawn. */
    public native boolean isAvailable();

    /** Sets the antialiasing factor of the text: 1 (none), 2 or 4 samples per pixel each way. */
    public native void setAntiAlias(int value);

    /** Sets the opacity of the background; stored clamped to 0..1. */
    public native void setBackgroundOpacity(float value);

    /** Sets the character set of the font. */
    public native void setCharSet(int value);

    /** Sets the text colour as 0xRRGGBB (the top byte is ignored). */
    public native void setColor(int rgb);

    /** Sets the font's face name. */
    public native void setFontName(String name);

    /** Sets the font size (the character height the font is made with; 0 or more). */
    public native void setFontSize(int value);

    /** Sets the opacity of the text; stored clamped to 0..1. */
    public native void setForegroundOpacity(float value);

    /** Sets the height of the image, in pixels (greater than 0). */
    public native void setImageHeight(int value);

    /** Sets the width of the image, in pixels (greater than 0). */
    public native void setImageWidth(int value);

    /** Sets the style bits: 1 bold, 2 italic, 4 underline, 8 strike-out. */
    public native void setStyle(int value);

    /** Sets the text. */
    public native void setText(String text);

    /**
     * Sets the alignment, 0 to 8: value mod 3 is left, centre, right; value div 3 is top, middle,
     * bottom.
     */
    public native void setTextAlignment(int value);
}
