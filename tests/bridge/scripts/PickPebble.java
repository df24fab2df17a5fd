import com.talvora.kwm22.*;

// On the showcase: a ray through the pixel where the camera shows the red
// pebble's centre picks the pebble, at a point of its surface facing the
// camera, and that point projects back onto the pixel.
public class PickPebble implements PageScript {
    static void check(boolean ok, String what) {
        if (!ok) throw new AssertionError(what);
    }

    public void start(KWMPlugin p) {
        World w = (World) p.getWorld();
        Camera cam = (Camera) w.getCurrentCamera();
        Transform spin = (Transform) w.findSceneNode("PebbleSpin");
        Vector3D centre = new Vector3D(spin.transformVectorToWorld(new Vector3D(0, 0, 0)));
        IVector3D pixel = cam.projectWorldPoint(centre);
        IRayIntersection hit = w.fireRay((short) pixel.getX(), (short) pixel.getY());
        check(hit.getObj() == w.findSceneNode("Pebble"), "picked " + hit.getObj());
        Vector3D point = new Vector3D(hit.getVec());
        // The pebble is a rounded cube of half-width 1.1: its surface lies
        // between the inscribed and the circumscribed sphere.
        float distance = point.subtract(centre).length();
        check(distance > 0.55f && distance <= 1.1f * (float) Math.sqrt(3), "off the surface: " + distance);
        Vector3D eye = new Vector3D(((Transform) w.findSceneNode("CameraPosition"))
                                        .transformVectorToWorld(new Vector3D(0, 0, 0)));
        check(point.subtract(eye).length() < centre.subtract(eye).length(), "the side facing the camera");
        IVector3D back = cam.projectWorldPoint(point);
        check(Math.abs(back.getX() - pixel.getX()) <= 1 && Math.abs(back.getY() - pixel.getY()) <= 1, "projects back");
        System.out.printf("picked %s at pixel %d, %d: point (%.3f, %.3f, %.3f), %.3f from its centre%n",
                          ((Node) hit.getObj()).getName(), (int) pixel.getX(), (int) pixel.getY(), point.getX(),
                          point.getY(), point.getZ(), distance);
        // Beside the pebble, over the floor: the floor.
        IRayIntersection floor = w.fireRay((short) (pixel.getX()), (short) (p.getHeight() - 2));
        check(floor.getObj() == w.findSceneNode("Floor"), "the floor below: " + floor.getObj());
        check(Math.abs(floor.getVec().getY()) < 1e-3f, "on the floor's plane: " + floor.getVec().getY());
        System.out.println("picked Floor below it");
    }
}
