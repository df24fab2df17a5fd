package com.talvora.kwm22;
public interface ISceneNode extends INode { int internal__GetNodeHandle(); }
