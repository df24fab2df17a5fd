import com.talvora.kwm22.*;

// Two threads of one page call the node natives at once while the world
// draws the frames their changes ask for; then each value is the last one
// its thread set, and the tree is whole.
public class ConcurrentNodeCalls implements PageScript {
    static void check(boolean ok, String what) {
        if (!ok) throw new AssertionError(what);
    }

    static final int ROUNDS = 100;

    public void start(KWMPlugin p) throws Exception {
        World w = (World) p.getWorld();
        SceneNode root = (SceneNode) w.findSceneNode("Root");
        SceneNode bob = (SceneNode) w.findSceneNode("MarbleBob");
        Light spot = (Light) w.findSceneNode("Spot");
        Geometry floor = (Geometry) w.findSceneNode("Floor");
        Label label = (Label) w.findSceneNode("PebbleLabel");
        UserDefinedNode about = (UserDefinedNode) w.findSceneNode("About");
        Fog haze = (Fog) w.findSceneNode("Haze");
        int children = root.getNumChildren();
        Throwable[] failed = new Throwable[2];

        Thread first = new Thread(() -> {
            try {
                for (int i = 0; i < ROUNDS; ++i) {
                    bob.setVisibility((i % 4) / 4f);
                    check(root.getChild(i % children).getParent() == root, "a child's parent");
                    spot.setColor(i);
                    spot.eilistAdd(bob);
                    check(spot.eilistContains(bob), "listed");
                    spot.eilistRemove(bob);
                }
            } catch (Throwable t) {
                failed[0] = t;
            }
        });
        Thread second = new Thread(() -> {
            try {
                for (int i = 0; i < ROUNDS; ++i) {
                    floor.setVertexPositionXYZ(594, 0f, (i % 3) * 0.5f, 6f);
                    floor.updateVertexPositions();
                    label.setOffset3DXYZ(i, 0f, 0f);
                    check(about.addProperty("Round", Integer.toString(i)), "added");
                    check(about.removeProperty("Round"), "removed");
                    haze.setNearLevel((i % 5) / 5f);
                }
            } catch (Throwable t) {
                failed[1] = t;
            }
        });
        int frames = p.getFrameCount();
        first.start();
        second.start();
        first.join();
        second.join();
        for (Throwable t : failed)
            if (t != null) throw new AssertionError("a thread failed: " + t, t);

        int last = ROUNDS - 1;
        check(bob.getVisibility() == (last % 4) / 4f, "visibility " + bob.getVisibility());
        check(spot.getColor() == last && spot.eilistIsEmpty(), "the light");
        check(floor.getVertexPosition(594).getY() == (last % 3) * 0.5f, "the vertex");
        check(label.getOffset3D().getX() == last, "the label");
        check(about.getNumProperties() == 3, "the properties: " + about.getNumProperties());
        check(haze.getNearLevel() == (last % 5) / 5f, "the fog");
        check(root.getNumChildren() == children, "the tree");
        System.out.println("ConcurrentNodeCalls: all checks passed, " + (p.getFrameCount() - frames)
                           + " frames drawn meanwhile");
    }
}
