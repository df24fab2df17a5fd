import com.talvora.kwm22.*;

// SceneNode on the showcase: the tree read through getChild and getParent,
// the ancestry tests, the bound box, and the refused calls, each with the
// state read back.
public class SceneNodeCalls implements PageScript {
    static void check(boolean ok, String what) {
        if (!ok) throw new AssertionError(what);
    }

    static void refused(Runnable call, Class<?> exception, String message) {
        try {
            call.run();
        } catch (RuntimeException e) {
            check(e.getClass() == exception, "class " + e.getClass().getName() + ", expected " + exception.getName());
            check(message.equals(e.getMessage()), "message '" + e.getMessage() + "', expected '" + message + "'");
            return;
        }
        throw new AssertionError("nothing posted, expected: " + message);
    }

    // The argument is asked for its handle through ISceneNode, not read
    // from its m_peer: this one has none of its own.
    static class Borrowed extends SceneNode {
        final int handle;
        Borrowed(SceneNode node) { handle = node.internal__GetNodeHandle(); }
        @Override public int internal__GetNodeHandle() { return handle; }
    }

    public void start(KWMPlugin p) {
        World w = (World) p.getWorld();
        SceneNode root = (SceneNode) w.findSceneNode("Root");
        SceneNode bob = (SceneNode) w.findSceneNode("MarbleBob");
        SceneNode ball = (SceneNode) w.findSceneNode("MarbleBall");
        SceneNode floor = (SceneNode) w.findSceneNode("Floor");

        // The tree: every child's parent is the node it came from, the same
        // wrapper each time.
        int count = root.getNumChildren();
        check(count == 23, "the root's children: " + count);
        for (int i = 0; i < count; ++i) {
            ISceneNode child = root.getChild(i);
            check(child == root.getChild(i), "child " + i + " is one object");
            check(((SceneNode) child).getParent() == root, "child " + i + "'s parent");
        }
        check(root.getParent() == null, "a root has no parent");
        check(ball.getNumChildren() == 0, "a leaf has no children");

        // Indexes outside the children: AIOOBE 110, and the tree is as it was.
        refused(() -> root.getChild(-1), ArrayIndexOutOfBoundsException.class, "Index out of range");
        refused(() -> root.getChild(count), ArrayIndexOutOfBoundsException.class, "Index out of range");
        refused(() -> ball.getChild(0), ArrayIndexOutOfBoundsException.class, "Index out of range");
        check(root.getNumChildren() == count, "the children after the refusals");

        // Types by class.
        Object[][] types = {{"Root", 8}, {"Haze", 11}, {"Sun", 1}, {"Floor", 2}, {"PebbleLabel", 18},
                            {"About", 16}, {"TreeLeft", 13}, {"Ambient", 7}, {"Camera", 0}, {"Beacon", 10},
                            {"SignBoard", 15}};
        for (Object[] t : types) {
            int type = ((SceneNode) w.findSceneNode((String) t[0])).getType();
            check(type == (Integer) t[1], t[0] + "'s type: " + type);
        }

        // Ancestry: each node is its own ancestor and descendant; the
        // argument's handle comes through ISceneNode, from any implementation.
        Object[][] ancestry = {{root, ball, true}, {bob, ball, true}, {ball, ball, true}, {ball, root, false},
                               {floor, ball, false}, {new Borrowed(bob), ball, true}};
        for (Object[] a : ancestry) {
            ISceneNode upper = (ISceneNode) a[0];
            SceneNode lower = (SceneNode) a[1];
            boolean expected = (Boolean) a[2];
            check(lower.isDescendantOf(upper) == expected, "isDescendantOf " + a[0] + " " + a[1]);
            if (!(upper instanceof Borrowed))  // "this" is always its m_peer
                check(((SceneNode) upper).isAncestorOf(lower) == expected, "isAncestorOf " + a[0] + " " + a[1]);
        }
        check(!ball.isDescendantOf(null) && !ball.isAncestorOf(null), "null is in no relation");
        check(!ball.isDescendantOf(new SceneNode()), "an unbound node is in no relation");

        // The bound box of the floor, in its parent's frame: 28 x 0 x 28.
        check(floor.getBoundOrigin().equals(new Vector3D(-14, 0, -14)), "corner " + floor.getBoundOrigin());
        check(floor.getBoundXAxis().equals(new Vector3D(28, 0, 0)), "x edge " + floor.getBoundXAxis());
        check(floor.getBoundYAxis().equals(new Vector3D(0, 0, 0)), "y edge " + floor.getBoundYAxis());
        check(floor.getBoundZAxis().equals(new Vector3D(0, 0, 28)), "z edge " + floor.getBoundZAxis());

        // Visibility: stored as given within 0..1; visible from 1/256.
        float[][] visibility = {{0.5f, 1}, {0.00390625f, 1}, {0.0039f, 0}, {0f, 0}, {1f, 1}};
        for (float[] v : visibility) {
            bob.setVisibility(v[0]);
            check(bob.getVisibility() == v[0], "visibility " + v[0] + " reads " + bob.getVisibility());
            check(bob.isVisible() == (v[1] == 1), "visible at " + v[0]);
        }
        bob.setVisibility(0.25f);
        for (float bad : new float[] {1.5f, -0.01f, Float.NaN, Float.POSITIVE_INFINITY}) {
            refused(() -> bob.setVisibility(bad), IllegalArgumentException.class,
                    "Argument must be in the range 0 to 1 inclusive");
            check(bob.getVisibility() == 0.25f, "visibility after " + bad + ": " + bob.getVisibility());
        }
        // Checked before the node is looked for: an unbound wrapper refuses
        // the value all the same, and a good value on it does nothing.
        SceneNode unbound = new SceneNode();
        refused(() -> unbound.setVisibility(1.5f), IllegalArgumentException.class,
                "Argument must be in the range 0 to 1 inclusive");
        unbound.setVisibility(0.5f);
        check(unbound.getVisibility() == 0f && unbound.internal__GetNodeHandle() == 0, "an unbound node");
        bob.setVisibility(1f);
        System.out.println("SceneNodeCalls: all checks passed");
    }
}
