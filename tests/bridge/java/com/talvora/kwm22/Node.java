package com.talvora.kwm22;
public class Node extends KWMObject implements INode {
    public Node() {}
    public native String getName();
    public native int getNodeID();
    public native boolean isEqual(INode other);
}
