package com.talvora.kwm22;

/**
 * Base of every wrapper of an engine object. The module makes the wrapper the first time it
 * hands the object to a script and keeps handing out the same wrapper, so two wrappers of one
 * object are always the same Java object ({@code ==}).
 */
public class KWMObject {
    /**
     * The module's handle of the engine object, set once when the module makes the wrapper.
     * It is not an address: the module refuses a handle it did not hand out, one of another
     * kind of object, and one whose object is gone, and 0 (a wrapper a script made itself).
     */
    int m_peer;

    /** Makes an unbound wrapper; only the module's wrappers reach an engine object. */
    public KWMObject() {}
}
