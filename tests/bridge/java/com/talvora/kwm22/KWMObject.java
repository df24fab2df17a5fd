package com.talvora.kwm22;

/** Base of the wrappers: m_peer is the engine object's handle. */
public class KWMObject {
    protected int m_peer;
    public KWMObject() {}
}
