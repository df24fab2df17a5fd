package com.talvora.kwm22;

/** A node holding an ordered list of name/value text properties. */
public class UserDefinedNode extends SceneNode {
    /** Makes an unbound wrapper; the module makes the wrappers of live objects and sets their handle. */
    public UserDefinedNode() {}

    /** Add property. */
    public native boolean addProperty(String name, String value);

    /** Returns the num properties. */
    public native int getNumProperties();

    /** Returns the prop name. */
    public native String getPropName(int index);

    /** Returns the value. */
    public native String getValue(String name);

    /** Returns the value by index. */
    public native String getValueByIndex(int index);

    /** Remove property. */
    public native boolean removeProperty(String name);

    /** Remove property by index. */
    public native boolean removePropertyByIndex(int index);

    /** Sets the prop name. */
    public native void setPropName(int index, String name);

    /** Sets the value. */
    public native void setValue(String name, String value);

    /** Sets the value by index. */
    public native void setValueByIndex(int index, String value);
}
