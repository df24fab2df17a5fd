package com.talvora.kwm22;

/**
 * A vector of three floats, the type of every vector the module returns. The arithmetic makes
 * new vectors and leaves its operands alone; the setters change this one.
 */
public class Vector3D implements IVector3D {
    /** The x component. */
    public float x;
    /** The y component. */
    public float y;
    /** The z component. */
    public float z;

    /** Makes the zero vector. */
    public Vector3D() {}

    /** Makes the vector (x, y, z). */
    public Vector3D(float x, float y, float z) {
        this.x = x;
        this.y = y;
        this.z = z;
    }

    /** Makes a copy of any vector. */
    public Vector3D(IVector3D v) {
        this(v.getX(), v.getY(), v.getZ());
    }

    /** Returns the x component. */
    @Override
    public float getX() {
        return x;
    }

    /** Returns the y component. */
    @Override
    public float getY() {
        return y;
    }

    /** Returns the z component. */
    @Override
    public float getZ() {
        return z;
    }

    /** Sets the x component. */
    public void setX(float x) {
        this.x = x;
    }

    /** Sets the y component. */
    public void setY(float y) {
        this.y = y;
    }

    /** Sets the z component. */
    public void setZ(float z) {
        this.z = z;
    }

    /** Sets all three components. */
    public void set(float x, float y, float z) {
        this.x = x;
        this.y = y;
        this.z = z;
    }

    /** Returns this + v as a new vector. */
    public Vector3D add(IVector3D v) {
        return new Vector3D(x + v.getX(), y + v.getY(), z + v.getZ());
    }

    /** Returns this - v as a new vector. */
    public Vector3D subtract(IVector3D v) {
        return new Vector3D(x - v.getX(), y - v.getY(), z - v.getZ());
    }

    /** Returns this vector times s as a new vector. */
    public Vector3D scale(float s) {
        return new Vector3D(x * s, y * s, z * s);
    }

    /** Returns the dot product of this vector and v. */
    public float dot(IVector3D v) {
        return x * v.getX() + y * v.getY() + z * v.getZ();
    }

    /** Returns the cross product this × v as a new vector (right-handed component formula). */
    public Vector3D cross(IVector3D v) {
        float vx = v.getX(), vy = v.getY(), vz = v.getZ();
        return new Vector3D(y * vz - z * vy, z * vx - x * vz, x * vy - y * vx);
    }

    /** Returns the length, in world units. */
    public float length() {
        // In double so that components near the float range neither overflow nor underflow
        // when squared.
        return (float) Math.sqrt((double) x * x + (double) y * y + (double) z * z);
    }

    /**
     * Returns the vector of length 1 in this vector's direction; the zero vector (which has no
     * direction) comes back as the zero vector rather than as NaNs.
     */
    public Vector3D normalise() {
        double len = Math.sqrt((double) x * x + (double) y * y + (double) z * z);
        if (len == 0.0) {
            return new Vector3D();
        }
        return new Vector3D((float) (x / len), (float) (y / len), (float) (z / len));
    }

    /**
     * Tells whether o is a {@code Vector3D} with the same three components, compared as
     * {@link Float#equals(Object)} does (NaN equals NaN, 0 differs from -0), so that equal
     * vectors have equal hash codes.
     */
    @Override
    public boolean equals(Object o) {
        if (this == o) {
            return true;
        }
        if (!(o instanceof Vector3D)) {
            return false;
        }
        Vector3D v = (Vector3D) o;
        return Float.floatToIntBits(x) == Float.floatToIntBits(v.x)
            && Float.floatToIntBits(y) == Float.floatToIntBits(v.y)
            && Float.floatToIntBits(z) == Float.floatToIntBits(v.z);
    }

    /** Returns a hash code consistent with {@link #equals(Object)}. */
    @Override
    public int hashCode() {
        int h = Float.floatToIntBits(x);
        h = 31 * h + Float.floatToIntBits(y);
        return 31 * h + Float.floatToIntBits(z);
    }

    /** Returns the vector as "(x, y, z)". */
    @Override
    public String toString() {
        return "(" + x + ", " + y + ", " + z + ")";
    }
}
