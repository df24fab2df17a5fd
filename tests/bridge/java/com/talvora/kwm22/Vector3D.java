package com.talvora.kwm22;
public class Vector3D implements IVector3D {
    public float x, y, z;
    public Vector3D() {}
    public float getX() { return x; }
    public float getY() { return y; }
    public float getZ() { return z; }
    public void setX(float v) { x = v; }
    public void setY(float v) { y = v; }
    public void setZ(float v) { z = v; }
}
