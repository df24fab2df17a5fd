package netscape.plugin;

import netscape.javascript.JSObject;

/**
 * The browser's base class of a plug-in's scripting object. The browser stand-in makes one
 * object of the plug-in's class per embed and sets {@link #peer} to the embed's instance record;
 * the module finds its instance through {@link #getPeer()}.
 */
public class Plugin {
    /** The browser's instance record of the embed; 0 once the embed is gone. */
    int peer;
    /** The page's window object; null in a browser without a page script engine. */
    JSObject window;

    /** Makes an object for the browser to attach to an embed. */
    public Plugin() {}

    /** Returns the browser's instance record of the embed, or 0 once the embed is gone. */
    public int getPeer() {
        return peer;
    }

    /** Called by the browser once the peer is set; does nothing unless a subclass overrides it. */
    public void init() {}

    /** Called by the browser before the embed goes; does nothing unless a subclass overrides it. */
    public void destroy() {}

    /** Tells whether the embed is still alive (its peer is set). */
    public boolean isActive() {
        return peer != 0;
    }

    /** Returns the page's window object, or null when the page has none to offer. */
    public JSObject getWindow() {
        return window;
    }
}
