package com.talvora.kwm22;

/**
 * A page's script. A page names one class that implements this interface (a {@code .java}
 * source, a {@code .class} file or a jar); the browser makes one object of it with its public
 * no-argument constructor and calls {@link #start(KWMPlugin)} on a script thread of its own.
 */
public interface PageScript {
    /**
     * Runs the script for one embed. It may return at once after registering listeners, or keep
     * driving the world; an exception it throws is reported by the browser with its message.
     *
     * @param plugin the embed's plug-in object
     * @throws Exception whatever the script chooses to let escape
     */
    void start(KWMPlugin plugin) throws Exception;
}
