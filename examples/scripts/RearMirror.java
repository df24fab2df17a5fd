import com.talvora.kwm22.BrowserListenerAdapter;
import com.talvora.kwm22.ICamera;
import com.talvora.kwm22.IGeneralTransform;
import com.talvora.kwm22.IImageCapture;
import com.talvora.kwm22.IMaterial;
import com.talvora.kwm22.ISceneNode;
import com.talvora.kwm22.IVector3D;
import com.talvora.kwm22.IWorld;
import com.talvora.kwm22.KWMPlugin;
import com.talvora.kwm22.PageScript;

/**
 * A capture used as a rear-view mirror, on the showcase: the sign that hangs over the scene (a
 * billboard that always faces the viewer) becomes a mirror. A second camera stands at the sign and
 * looks back at the viewer, so the capture through it shows what lies behind the viewer's line of
 * sight, between the sign and the eye; the sign's material shows it flipped left to right, as a
 * mirror does. The view swings from side to side, so the capture is drawn anew at every update,
 * turned towards where the eye is then.
 */
public class RearMirror implements PageScript {
    // Degrees the mirror's camera is tipped about its x axis (negative looks
    // down, as the showcase's own camera does).
    private static final double PITCH = -22;

    @Override
    public void start(KWMPlugin plugin) {
        IWorld world = plugin.getWorld();
        ISceneNode eye = world.findSceneNode("CameraPosition");
        ISceneNode sign = world.findSceneNode("SignBoard");
        ISceneNode mirrorPlace = world.findSceneNode("ScreenCameraPosition");
        ISceneNode mirrorCamera = world.findSceneNode("ScreenCamera");
        IMaterial glass = world.findMaterial("SignMaterial");
        if (!(eye instanceof IGeneralTransform) || !(sign instanceof IGeneralTransform)
                || !(mirrorPlace instanceof IGeneralTransform) || !(mirrorCamera instanceof ICamera) || glass == null) {
            System.err.println("RearMirror: the world lacks the showcase's cameras or its sign");
            return;
        }
        IGeneralTransform viewer = (IGeneralTransform) eye;
        IGeneralTransform place = (IGeneralTransform) mirrorPlace;
        IVector3D at = ((IGeneralTransform) sign).transformVectorToWorld(plugin.createVector(0, 0, 0));
        IImageCapture mirror = world.getImageCapture("RearView", 128, 128);
        mirror.setCamera((ICamera) mirrorCamera);
        glass.setColorMap(mirror);
        glass.setScaleXY(-1, 1);
        place.setPositionXYZ(at.getX(), at.getY(), at.getZ());
        plugin.addListener(new BrowserListenerAdapter() {
            @Override
            public void update(float time, int flags, short x, short y) {
                // A camera looks down its -z axis: turned about the vertical by
                // atan2(-dx, -dz) it looks along (dx, dz), at the eye; tipped down
                // by PITCH, it sees the floor between.
                IVector3D now = viewer.transformVectorToWorld(plugin.createVector(0, 0, 0));
                double dx = now.getX() - at.getX(), dz = now.getZ() - at.getZ();
                double yaw = Math.atan2(-dx, -dz) / 2, pitch = Math.toRadians(PITCH) / 2;  // half angles
                // The turn about y and the tip about x as one rotation: the axis
                // and angle of the quaternion (cos yaw, 0, sin yaw, 0) *
                // (cos pitch, sin pitch, 0, 0).
                double w = Math.cos(yaw) * Math.cos(pitch);
                double ax = Math.cos(yaw) * Math.sin(pitch);
                double ay = Math.sin(yaw) * Math.cos(pitch);
                double az = -Math.sin(yaw) * Math.sin(pitch);
                place.setOrientationAxisXYZ((float) ax, (float) ay, (float) az);
                place.setOrientationAngle((float) Math.toDegrees(2 * Math.acos(Math.max(-1, Math.min(1, w)))));
                mirror.update();
            }
        });
        System.err.println("RearMirror: looking back");
    }
}
