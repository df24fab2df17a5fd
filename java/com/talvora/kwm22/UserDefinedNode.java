package com.talvora.kwm22;

/** A node holding an ordered list of name/value text properties. */
public class UserDefinedNode extends SceneNode {
    /** Makes an unbound wrapper; the module makes the ones that reach engine objects. */
    public UserDefinedNode() {}

    /** Appends a property; false (and nothing added) when the name or the value is empty. */
    public native boolean addProperty(String name, String value);

    /** Returns the number of properties. */
    public native int getNumProperties();

    /** Returns the name of property {@code index}. */
    public native String getPropName(int index);

    /** Returns the value of the first property of this name, or null. */
    public native String getValue(String name);

    /** Returns the value of property {@code index}. */
    public native String getValueByIndex(int index);

    /** Removes the first property of this name; false when there is none. */
    public native boolean removeProperty(String name);

    /** Removes property {@code index}; false when there is no such property. */
    public native boolean removePropertyByIndex(int index);

    /** Renames property {@code index}. */
    public native void setPropName(int index, String name);

    /** Sets the value of every property of this name; nothing happens when there is none. */
    public native void setValue(String name, String value);

    /** Sets the value of property {@code index}. */
    public native void setValueByIndex(int index, String value);
}
