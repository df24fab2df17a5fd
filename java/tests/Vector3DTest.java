import com.talvora.kwm22.IVector3D;
import com.talvora.kwm22.Vector3D;
import java.util.ArrayList;
import java.util.HashSet;
import java.util.List;
import java.util.Set;

/** Checks Vector3D's arithmetic; prints each failure and exits 1 when there is one. */
public final class Vector3DTest {
    private static final List<String> failures = new ArrayList<>();

    private static void expect(String what, boolean ok) {
        if (!ok) {
            failures.add(what);
        }
    }

    private static void expect(String what, Vector3D got, float x, float y, float z) {
        expect(what + ": got " + got + ", want (" + x + ", " + y + ", " + z + ")",
            got.x == x && got.y == y && got.z == z);
    }

    private static void expect(String what, float got, float want) {
        expect(what + ": got " + got + ", want " + want, got == want);
    }

    /** Within a few units in the last place: the operands themselves are rounded decimals. */
    private static boolean near(float got, float want) {
        return Math.abs(got - want) <= 4 * Math.ulp(want);
    }

    /** A vector of another implementation: the arithmetic reads its operands through IVector3D. */
    private static IVector3D foreign(float x, float y, float z) {
        return new IVector3D() {
            @Override public float getX() { return x; }
            @Override public float getY() { return y; }
            @Override public float getZ() { return z; }
        };
    }

    public static void main(String[] args) {
        Vector3D a = new Vector3D(1, 2, 3);
        Vector3D b = new Vector3D(-4, 5, 0.5f);

        expect("()V makes zero", new Vector3D(), 0, 0, 0);
        expect("add", a.add(b), -3, 7, 3.5f);
        expect("add foreign", a.add(foreign(1, 1, 1)), 2, 3, 4);
        expect("subtract", a.subtract(b), 5, -3, 2.5f);
        expect("scale", a.scale(-2), -2, -4, -6);
        expect("scale 0", a.scale(0), 0, 0, 0);
        expect("dot", a.dot(b), 1 * -4 + 2 * 5 + 3 * 0.5f);
        expect("dot foreign", a.dot(foreign(0, 0, 1)), 3);
        expect("operands unchanged", a, 1, 2, 3);

        // Cross products of the axes, both orders, and a vector with itself.
        Vector3D ex = new Vector3D(1, 0, 0), ey = new Vector3D(0, 1, 0), ez = new Vector3D(0, 0, 1);
        expect("x cross y", ex.cross(ey), 0, 0, 1);
        expect("y cross z", ey.cross(ez), 1, 0, 0);
        expect("z cross x", ez.cross(ex), 0, 1, 0);
        expect("y cross x", ey.cross(ex), 0, 0, -1);
        expect("a cross a", a.cross(a), 0, 0, 0);
        Vector3D c = a.cross(b);
        expect("cross is perpendicular", a.dot(c) == 0 && b.dot(c) == 0);

        expect("length 3-4-0", new Vector3D(3, 4, 0).length(), 5);
        expect("length 0", new Vector3D().length(), 0);
        // Squares of these overflow a float; the length does not.
        expect("length of huge", near(new Vector3D(3e30f, 4e30f, 0).length(), 5e30f));
        expect("length of tiny", near(new Vector3D(3e-30f, 4e-30f, 0).length(), 5e-30f));

        expect("normalise", new Vector3D(0, -8, 0).normalise(), 0, -1, 0);
        expect("normalise 3-4", new Vector3D(3, 0, 4).normalise(), 0.6f, 0, 0.8f);
        expect("normalise zero", new Vector3D().normalise(), 0, 0, 0);
        expect("normalised length", Math.abs(a.normalise().length() - 1) < 1e-6f);

        expect("equals same values", a.equals(new Vector3D(1, 2, 3)));
        expect("equals other values", !a.equals(b));
        expect("equals null", !a.equals(null));
        expect("equals other type", !a.equals(foreign(1, 2, 3)));
        expect("NaN equals NaN", new Vector3D(Float.NaN, 0, 0).equals(new Vector3D(Float.NaN, 0, 0)));
        expect("0 differs from -0", !new Vector3D(0, 0, 0).equals(new Vector3D(-0f, 0, 0)));
        expect("hashCode follows equals", a.hashCode() == new Vector3D(1, 2, 3).hashCode());
        Set<Vector3D> set = new HashSet<>(List.of(a, new Vector3D(1, 2, 3), b));
        expect("set holds two", set.size() == 2);
        expect("toString", a.toString().equals("(1.0, 2.0, 3.0)"));

        Vector3D s = new Vector3D();
        s.setX(7);
        s.setY(-8);
        s.setZ(9.5f);
        expect("setters", s, 7, -8, 9.5f);
        expect("getters", s.getX() == 7 && s.getY() == -8 && s.getZ() == 9.5f);
        expect("copy", new Vector3D(foreign(4, 5, 6)), 4, 5, 6);

        for (String f : failures) {
            System.out.println("FAIL " + f);
        }
        System.out.println("Vector3D: " + failures.size() + " failure(s)");
        System.exit(failures.isEmpty() ? 0 : 1);
    }
}
