package com.talvora.kwm22;
public interface IVector3D { float getX(); float getY(); float getZ(); }
