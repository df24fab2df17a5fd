import com.talvora.kwm22.*;
import java.lang.reflect.Field;
import java.lang.reflect.Proxy;

// On the showcase: a scene node found by name is handed over as the wrapper
// of its kind, the same object each time; a colour set with high bits reads
// back without them; a rejected handle of another kind changes nothing.
public class SceneObjects implements PageScript {
    static void check(boolean ok, String what) {
        if (!ok) throw new AssertionError(what);
    }

    // An object of the interface whose every method answers 0, false or null.
    static <T> T own(Class<T> type) {
        return type.cast(Proxy.newProxyInstance(type.getClassLoader(), new Class<?>[] {type}, (proxy, m, args) -> {
            Class<?> r = m.getReturnType();
            if (r == boolean.class) return false;
            if (r == int.class) return 0;
            if (r == float.class) return 0f;
            if (r == short.class) return (short) 0;
            return null;
        }));
    }

    public void start(KWMPlugin p) {
        try {
            World w = (World) p.getWorld();
            ISceneNode found = w.findSceneNode("Ambient");
            check(found instanceof AmbientLight, "the ambient light as an AmbientLight: " + found);
            check(found == w.findSceneNode("Ambient"), "the same node twice is the same object");
            check(w.findSceneNode("No such node") == null, "a missing node is null");
            AmbientLight ambient = (AmbientLight) found;
            check(ambient.getColor() == 0x40444C, "the world's colour: " + Integer.toHexString(ambient.getColor()));
            ambient.setColor(0xFF123456);
            check(ambient.getColor() == 0x123456, "high bits dropped: " + Integer.toHexString(ambient.getColor()));
            Node asNode = new Node();
            Field peer = KWMObject.class.getDeclaredField("m_peer");
            peer.setAccessible(true);
            peer.setInt(asNode, peer.getInt(ambient));
            check("Ambient".equals(asNode.getName()), "any world object is a Node");
            check(asNode.isEqual(ambient), "isEqual compares the objects' ids");
            // A world's handle in an AmbientLight: refused, and nothing changes.
            AmbientLight wrongKind = new AmbientLight();
            peer.setInt(wrongKind, peer.getInt(w));
            check(wrongKind.getColor() == 0, "a world's handle is no light");
            wrongKind.setColor(0x00FF00);
            check(ambient.getColor() == 0x123456, "the refused call changed nothing");
            ambient.setColor(0x40444C);

            // A script's own implementation of an argument's interface has no
            // m_peer: it names no object, and nothing reads a field it lacks.
            INode ownNode = own(INode.class);
            ISceneNode ownSceneNode = own(ISceneNode.class);
            Light sun = (Light) w.findSceneNode("Sun");
            check(!sun.isEqual(ownNode), "an own INode equals nothing");
            check(!sun.isDescendantOf(ownSceneNode), "an own ISceneNode is nobody's ancestor");
            sun.eilistAdd(ownSceneNode);
            check(sun.eilistIsEmpty() && !sun.eilistContains(ownSceneNode), "an own node joins no light's list");
            Geometry floor = (Geometry) w.findSceneNode("Floor");
            IMaterial floorMaterial = floor.getMaterial(0);
            floor.setMaterial(0, own(IMaterial.class));
            check(floor.getMaterial(0) == floorMaterial, "an own IMaterial leaves the facet list's material");
            ICamera camera = w.getCurrentCamera();
            w.setCurrentCamera(own(ICamera.class));
            check(w.getCurrentCamera() == camera, "an own ICamera leaves the current camera");
        } catch (ReflectiveOperationException e) {
            throw new AssertionError(e);
        }
        System.out.println("SceneObjects: all checks passed");
    }
}
