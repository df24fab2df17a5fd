import com.talvora.kwm22.*;
import java.util.function.Supplier;

// On the showcase's "FloorShadow": its settings as the world file has them,
// its plane the same object as the scene node, the refusals with their
// messages and nothing changed.
public class ShadowMapCalls implements PageScript {
    interface Call {
        void run();
    }

    static void check(boolean ok, String what) {
        if (!ok) throw new AssertionError(what);
    }

    static void refused(String what, Call call, String message, Supplier<String> state) {
        String before = state.get();
        try {
            call.run();
        } catch (IllegalArgumentException e) {
            check(message.equals(e.getMessage()), what + ": message " + e.getMessage());
            check(before.equals(state.get()), what + ": changed\n" + before + "\n" + state.get());
            return;
        }
        throw new AssertionError(what + ": not refused");
    }

    public void start(KWMPlugin plugin) {
        World w = (World) plugin.getWorld();
        IImage image = w.findImage("FloorShadow");
        check(image instanceof ImageShadowMap, "FloorShadow is an ImageShadowMap: " + image);
        ImageShadowMap s = (ImageShadowMap) image;
        check(s.getType() == NodeType.IMAGE_SHADOW_MAP, "type " + s.getType());
        check(s.isAvailable(), "drawn after the world's updates");
        check(s.getWidth() == 128 && s.getHeight() == 128 && s.getBlur() == 3 && s.getAutoUpdate(),
                "as the file has it: " + s.getWidth() + " " + s.getHeight() + " " + s.getBlur());
        ISceneNode plane = w.findSceneNode("FloorShadowPlane");
        check(plane instanceof Geometry, "the plane is a Geometry: " + plane);
        check(s.getShadowPlane() == plane, "the plane is the scene's node");

        Supplier<String> state = () -> s.getWidth() + " " + s.getHeight() + " " + s.getBlur() + " "
                + s.getAutoUpdate() + " " + s.getShadowPlane();
        String notAPlane = "Node type is not valid here";
        String nullObject = "Argument may not be a null object reference";
        refused("setShadowPlane(null)", () -> s.setShadowPlane(null), nullObject, state);
        refused("setShadowPlane(a mesh)", () -> s.setShadowPlane((IGeometry) w.findSceneNode("Floor")), notAPlane, state);
        refused("setShadowPlane(a sphere)", () -> s.setShadowPlane((IGeometry) w.findSceneNode("MarbleBall")), notAPlane,
                state);
        refused("setShadowPlane(an unbound wrapper)", () -> s.setShadowPlane(new Geometry()), nullObject, state);
        // A script's own IGeometry has no handle to read: it is no object.
        IGeometry own = (IGeometry) java.lang.reflect.Proxy.newProxyInstance(IGeometry.class.getClassLoader(),
                new Class<?>[] {IGeometry.class}, (proxy, method, args) -> null);
        refused("setShadowPlane(a script's own IGeometry)", () -> s.setShadowPlane(own), nullObject, state);
        refused("setBlur(-1)", () -> s.setBlur(-1), "Argument must be 0 or greater", state);
        refused("setWidth(-1)", () -> s.setWidth(-1), "Argument must be 0 or greater", state);
        refused("setHeight(-5)", () -> s.setHeight(-5), "Argument must be 0 or greater", state);

        s.setShadowPlane((IGeometry) plane);
        check(s.getShadowPlane() == plane, "the same plane again");
        s.setBlur(0);
        s.setWidth(64);
        s.setHeight(32);
        s.setAutoUpdate(false);
        check(state.get().startsWith("64 32 0 false"), "as set: " + state.get());
        s.update();

        ImageShadowMap unbound = new ImageShadowMap();
        check(unbound.getWidth() == 0 && unbound.getShadowPlane() == null, "an unbound wrapper reads nothing");
        System.out.println("ShadowMapCalls: all checks passed");
    }
}
