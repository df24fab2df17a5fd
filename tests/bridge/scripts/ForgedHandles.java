import com.talvora.kwm22.*;
import java.lang.reflect.Field;
import java.util.Random;

// Wrappers whose m_peer a script has forged: a random value, another kind's
// handle, and (with StaleHandles) a destroyed object's handle. Each call is
// refused: it answers null, 0 or false and posts nothing.
public class ForgedHandles implements PageScript {
    static void check(boolean ok, String what) {
        if (!ok) throw new AssertionError(what);
    }

    static Field peerField() throws ReflectiveOperationException {
        Field f = KWMObject.class.getDeclaredField("m_peer");
        f.setAccessible(true);
        return f;
    }

    public void start(KWMPlugin p) {
        try {
            Field peer = peerField();
            World w = (World) p.getWorld();
            int worldHandle = peer.getInt(w);
            check(worldHandle != 0, "the world has a handle");
            // The world's own calls work through its handle.
            check(w.getTime() >= 0, "world time");

            Random random = new Random(17);
            for (int i = 0; i < 200; ++i) {
                int forged = random.nextInt();
                Node n = new Node();
                peer.setInt(n, forged);
                check(n.getName() == null, "forged node name");
                check(n.getNodeID() == 0, "forged node id");
                check(!n.isEqual(n), "a forged node equals nothing");
                World fw = new World();
                peer.setInt(fw, forged == worldHandle ? forged + 1 : forged);
                check(fw.getTime() == 0f, "forged world time");
            }
            Node zero = new Node();
            check(zero.getName() == null && zero.getNodeID() == 0, "a zero handle");

            // Another kind's handle: the world's handle in a Node.
            Node wrongKind = new Node();
            peer.setInt(wrongKind, worldHandle);
            check(wrongKind.getName() == null && wrongKind.getNodeID() == 0, "a world's handle is no node");
            check(!wrongKind.isEqual(wrongKind), "a wrong-kind node equals nothing");

            // Kept for StaleHandles, which runs after this world is gone.
            System.getProperties().put("kwm.test.oldWorld", w);
            System.getProperties().put("kwm.test.oldWorldHandle", worldHandle);
        } catch (ReflectiveOperationException e) {
            throw new AssertionError(e);
        }
        System.out.println("ForgedHandles: all checks passed");
    }
}
