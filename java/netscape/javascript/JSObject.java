package netscape.javascript;

/**
 * A page's script object as the browser hands it to Java. The browser stand-in runs no page
 * script engine, so it makes none of these and {@code Plugin.getWindow()} returns null; the
 * class exists so that the plug-in base class has the field and method types a browser gives it.
 */
public abstract class JSObject {
    /** For the browser's own subclasses. */
    protected JSObject() {}
}
