package netscape.plugin;

// The JDK carries netscape.javascript.JSObject (module jdk.jsobject).
import netscape.javascript.JSObject;

/** The browser's plug-in object, as the bridge's tests need it. */
public class Plugin {
    int peer;
    JSObject window;

    public Plugin() {}

    public int getPeer() { return peer; }
    public void init() {}
    public void destroy() {}
    public boolean isActive() { return peer != 0; }
    public JSObject getWindow() { return window; }
}
