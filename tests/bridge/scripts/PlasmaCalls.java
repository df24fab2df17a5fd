import com.talvora.kwm22.*;
import java.util.function.Supplier;

// On the showcase's "Lava": every parameter reads back as the world file has
// it and as a script sets it; each refused call posts its message and leaves
// every parameter as it was.
public class PlasmaCalls implements PageScript {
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

    static String parameters(ImagePlasma p) {
        StringBuilder s = new StringBuilder();
        s.append(p.getSubdivHoriz()).append(' ').append(p.getSubdivVert()).append(' ')
                .append(p.getCellSubdivHoriz()).append(' ').append(p.getCellSubdivVert()).append(' ')
                .append(p.getRoughness()).append(' ').append(p.getSeed()).append(' ').append(p.getPlasmaType())
                .append(' ').append(p.getDistortion());
        for (int i = 0; i < 4; i++) s.append(" c").append(Integer.toHexString(p.getColor(i)));
        for (int i = 0; i < 16; i++) s.append(" a").append(p.getAWeight(i)).append(" b").append(p.getBWeight(i));
        for (int m = 0; m < 4; m++) {
            s.append(" map").append(m).append(p.getWarpSmooth(m) ? "s" : "");
            for (int k = 0; k < p.getNumWarpKnots(m); k++) s.append(' ').append(p.getWarp(m, 0, k)).append(',').append(p.getWarp(m, 1, k));
        }
        return s.toString();
    }

    public void start(KWMPlugin plugin) {
        World w = (World) plugin.getWorld();
        IImage image = w.findImage("Lava");
        check(image instanceof ImagePlasma, "Lava is an ImagePlasma: " + image);
        ImagePlasma p = (ImagePlasma) image;
        check(p.getType() == NodeType.IMAGE_PLASMA, "type " + p.getType());
        check(p.isAvailable(), "a plasma that can be drawn is available");
        check(p.getSubdivHoriz() == 7 && p.getSubdivVert() == 7, "subdivisions from the file");
        check(p.getCellSubdivHoriz() == 4 && p.getCellSubdivVert() == 4, "cell subdivisions from the file");
        check(p.getPlasmaType() == 3 && p.getSeed() == 1999 && p.getRoughness() == 1, "type, seed, roughness");
        check(Math.abs(p.getDistortion() - 0.8f) < 1e-6, "distortion " + p.getDistortion());
        check(p.getColor(0) == 0xFFF4A0, "colour 0 " + Integer.toHexString(p.getColor(0)));

        Supplier<String> state = () -> parameters(p);
        // Two knots in map 0, so that knot indexes have something to miss.
        p.setNumWarpKnots(0, 2);
        check(p.getNumWarpKnots(0) == 2, "two knots");
        String badType = "Invalid plasma type";
        refused("setPlasmaType(5)", () -> p.setPlasmaType(5), badType, state);
        refused("setPlasmaType(-1)", () -> p.setPlasmaType(-1), badType, state);
        refused("setSubdivHoriz(13)", () -> p.setSubdivHoriz(13), "Argument must be in the range 1 to 12 inclusive", state);
        refused("setSubdivVert(0)", () -> p.setSubdivVert(0), "Argument must be in the range 1 to 12 inclusive", state);
        refused("setRoughness(-1)", () -> p.setRoughness(-1), "Argument must be 0 or greater", state);
        refused("getColor(4)", () -> p.getColor(4), "Argument must be in the range 0 to 3 inclusive", state);
        refused("setColor(-1, c)", () -> p.setColor(-1, 0xFF0000), "Argument must be in the range 0 to 3 inclusive", state);
        refused("getAWeight(16)", () -> p.getAWeight(16), "Invalid plasma field", state);
        refused("setAWeight(16, 1)", () -> p.setAWeight(16, 1), "Invalid plasma field", state);
        refused("getBWeight(-1)", () -> p.getBWeight(-1), "Invalid plasma field", state);
        refused("setBWeight(-1, 1)", () -> p.setBWeight(-1, 1), "Invalid plasma field", state);
        refused("getWarp(4, 0, 0)", () -> p.getWarp(4, 0, 0), "Invalid plasma warp map", state);
        refused("setWarp(-1, 0, 0, v)", () -> p.setWarp(-1, 0, 0, 0.5f), "Invalid plasma warp map", state);
        refused("getWarp(0, 1, 2)", () -> p.getWarp(0, 1, 2), "Invalid plasma warp map knot", state);
        refused("setWarp(0, 0, -1, v)", () -> p.setWarp(0, 0, -1, 0.5f), "Invalid plasma warp map knot", state);
        refused("insertWarpKnot(0, 3)", () -> p.insertWarpKnot(0, 3), "Invalid plasma warp map knot", state);
        refused("insertWarpKnot(4, 0)", () -> p.insertWarpKnot(4, 0), "Invalid plasma warp map", state);
        refused("deleteWarpKnot(0, 2)", () -> p.deleteWarpKnot(0, 2), "Invalid plasma warp map knot", state);
        refused("deleteWarpKnot(-1, 0)", () -> p.deleteWarpKnot(-1, 0), "Invalid plasma warp map", state);
        refused("setNumWarpKnots(0, -1)", () -> p.setNumWarpKnots(0, -1), "Invalid plasma warp map knot", state);
        refused("setNumWarpKnots(4, -1)", () -> p.setNumWarpKnots(4, -1), "Invalid plasma warp map", state);
        refused("getNumWarpKnots(4)", () -> p.getNumWarpKnots(4), "Invalid plasma warp map", state);
        refused("getWarpSmooth(-1)", () -> p.getWarpSmooth(-1), "Invalid plasma warp map", state);
        refused("setWarpSmooth(4, true)", () -> p.setWarpSmooth(4, true), "Invalid plasma warp map", state);

        // What is accepted reads back.
        p.setSubdivHoriz(12);
        p.setSubdivVert(1);
        check(p.getSubdivHoriz() == 12 && p.getSubdivVert() == 1, "subdivisions 12 and 1");
        p.setCellSubdivHoriz(-3);
        check(p.getCellSubdivHoriz() == -3, "cell subdivisions are not range-checked");
        p.setPlasmaType(0);
        p.setPlasmaType(4);
        p.setRoughness(0);
        p.setSeed(-7);
        p.setDistortion(2.5f);
        check(p.getPlasmaType() == 4 && p.getRoughness() == 0 && p.getSeed() == -7 && p.getDistortion() == 2.5f,
                "type, roughness, seed, distortion");
        p.setColor(3, 0xFF123456);
        check(p.getColor(3) == 0x123456, "a colour without its top byte " + Integer.toHexString(p.getColor(3)));
        p.setAWeight(15, -0.25f);
        p.setBWeight(0, 0.75f);
        check(p.getAWeight(15) == -0.25f && p.getBWeight(0) == 0.75f, "weights");
        p.setWarp(0, 0, 1, 0.9f);
        p.setWarp(0, 1, 1, 0.1f);
        check(p.getWarp(0, 0, 1) == 0.9f && p.getWarp(0, 1, 1) == 0.1f, "a knot's two coordinates");
        p.insertWarpKnot(0, 2);
        check(p.getNumWarpKnots(0) == 3, "a knot appended");
        check(Math.abs(p.getWarp(0, 0, 2) - 0.95f) < 1e-6 && p.getWarp(0, 1, 2) == 0.1f,
                "appended halfway to 1: " + p.getWarp(0, 0, 2));
        p.deleteWarpKnot(0, 0);
        check(p.getNumWarpKnots(0) == 2 && p.getWarp(0, 0, 0) == 0.9f, "the first knot deleted");
        p.setNumWarpKnots(0, 0);
        check(p.getNumWarpKnots(0) == 0, "no knots");
        p.setWarpSmooth(3, true);
        check(p.getWarpSmooth(3), "smooth");
        p.blockCache(true);
        p.setSeed(5);
        p.blockCache(false);
        check(p.getSeed() == 5 && p.isAvailable(), "blocked and released");

        ImagePlasma unbound = new ImagePlasma();
        check(unbound.getSubdivHoriz() == 0 && !unbound.isAvailable(), "an unbound wrapper reads nothing");
        unbound.setSeed(1);
        check(unbound.getType() == NodeType.IMAGE_PLASMA, "the type is the class's");
        System.out.println("PlasmaCalls: all checks passed");
    }
}
