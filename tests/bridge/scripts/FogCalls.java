import com.talvora.kwm22.*;

// Fog on the showcase: the levels are clamped to 0..1 without an exception.
public class FogCalls implements PageScript {
    static void check(boolean ok, String what) {
        if (!ok) throw new AssertionError(what);
    }

    public void start(KWMPlugin p) {
        Fog fog = (Fog) ((World) p.getWorld()).findSceneNode("Haze");
        check(fog.getNearLevel() == 0f && fog.getFarLevel() == 0.9f, "the world's levels");
        float[][] levels = {{0.25f, 0.25f}, {-0.5f, 0f}, {2f, 1f}, {1f, 1f}, {0f, 0f}};
        for (float[] l : levels) {
            fog.setNearLevel(l[0]);
            check(fog.getNearLevel() == l[1], "near " + l[0] + " reads " + fog.getNearLevel());
            fog.setFarLevel(l[0]);
            check(fog.getFarLevel() == l[1], "far " + l[0] + " reads " + fog.getFarLevel());
        }
        fog.setColor(0x7F336699);
        check(fog.getColor() == 0x336699, "colour " + Integer.toHexString(fog.getColor()));
        check(!fog.fogsBackground(), "the world's background flag");
        fog.setFogsBackground(true);
        check(fog.fogsBackground(), "fogs the background");
        System.out.println("FogCalls: all checks passed");
    }
}
