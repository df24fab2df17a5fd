import com.talvora.kwm22.*;

// Material's natives on the showcase: every setter read back through its
// getter, every refused value leaving the old one, the map kinds a material
// takes. Each failed check throws, which the test sees as the script's
// failure with this text.
public class MaterialCalls implements PageScript {
    static void check(boolean ok, String what) {
        if (!ok) throw new AssertionError(what);
    }

    static Throwable thrown(Runnable call) {
        try {
            call.run();
            return null;
        } catch (Throwable t) {
            return t;
        }
    }

    static void expect(Runnable call, String message, String what) {
        Throwable t = thrown(call);
        check(t != null, what + ": nothing posted, expected '" + message + "'");
        check(t.getClass() == IllegalArgumentException.class, what + ": " + t);
        check(message.equals(t.getMessage()), what + ": message '" + t.getMessage() + "', expected '" + message + "'");
    }

    static void accepted(Runnable call, String what) {
        Throwable t = thrown(call);
        check(t == null, what + ": refused with " + t);
    }

    interface FloatSet { void set(Material m, float v); }
    interface FloatGet { float get(Material m); }
    interface IntSet { void set(Material m, int v); }
    interface IntGet { int get(Material m); }

    static final String UNIT = "Argument must be in the range 0 to 1 inclusive";
    static final String NOT_NEGATIVE = "Argument must be 0 or greater";
    static final String INVALID = "Invalid argument";
    static final String ZERO_TO_TWO = "Argument must be 0, 1 or 2";
    static final String SIGNED_UNIT = "Argument must be in range -1 to +1 inclusive";
    static final String ZERO_SCALE = "Scale values must be non-0";
    static final String NOT_A_MAP = "Node type is not valid here";
    static final String NULL_OBJECT = "Argument may not be a null object reference";

    // A float setting: a good value stored as `stored`, each bad one refused
    // with `message` and the good value kept.
    static void floatRow(Material m, String name, FloatSet set, FloatGet get, float good, float stored,
                         String message, float... bad) {
        set.set(m, good);
        check(get.get(m) == stored, name + "(" + good + ") reads " + get.get(m));
        for (float b : bad) {
            expect(() -> set.set(m, b), message, name + "(" + b + ")");
            check(get.get(m) == stored, name + "(" + b + ") changed the value to " + get.get(m));
            // The check comes before the wrapper is resolved: a wrapper that
            // names no material is refused the same way.
            expect(() -> set.set(new Material(), b), message, name + "(" + b + ") on an empty wrapper");
        }
    }

    static void intRow(Material m, String name, IntSet set, IntGet get, int good, String message, int... bad) {
        set.set(m, good);
        check(get.get(m) == good, name + "(" + good + ") reads " + get.get(m));
        for (int b : bad) {
            expect(() -> set.set(m, b), message, name + "(" + b + ")");
            check(get.get(m) == good, name + "(" + b + ") changed the value to " + get.get(m));
        }
    }

    static boolean vec(IVector3D v, float x, float y, float z) {
        return v != null && v.getX() == x && v.getY() == y && v.getZ() == z;
    }

    static String str(IVector3D v) {
        return v == null ? "null" : "(" + v.getX() + ", " + v.getY() + ", " + v.getZ() + ")";
    }

    // A script's own vector and image: the module reads vectors through the
    // interface, and takes no image it did not make.
    static class OwnVector implements IVector3D {
        final float x, y, z;
        OwnVector(float x, float y, float z) { this.x = x; this.y = y; this.z = z; }
        public float getX() { return x; }
        public float getY() { return y; }
        public float getZ() { return z; }
    }

    public void start(KWMPlugin p) {
        World w = (World) p.getWorld();
        IMaterial found = w.findMaterial("WoodMaterial");
        check(found instanceof Material, "WoodMaterial as a Material: " + found);
        check(found == w.findMaterial("WoodMaterial"), "the same material twice is the same object");
        Material m = (Material) found;
        check("WoodMaterial".equals(m.getName()), "name " + m.getName());

        // The levels of 0..1, the falloff, shininess and its strength.
        final float nan = Float.NaN;
        floatRow(m, "setOpacity", Material::setOpacity, Material::getOpacity, 0.75f, 0.75f, UNIT, 1.5f, -0.01f, nan);
        floatRow(m, "setOpacityMapStrength", Material::setOpacityMapStrength, Material::getOpacityMapStrength,
                 0.8f, 0.8f, UNIT, 1.01f, -1f);
        floatRow(m, "setFilterLevel", Material::setFilterLevel, Material::getFilterLevel, 0.25f, 0.25f, UNIT, 2f, -0.5f);
        floatRow(m, "setColorMapStrength", Material::setColorMapStrength, Material::getColorMapStrength, 0.5f,
                 0.5f, UNIT, 1.5f, -1f);
        floatRow(m, "setReflectionMapStrength", Material::setReflectionMapStrength,
                 Material::getReflectionMapStrength, 0.3f, 0.3f, UNIT, 1.5f, -1f);
        floatRow(m, "setBumpMapStrength", Material::setBumpMapStrength, Material::getBumpMapStrength, 0.6f, 0.6f,
                 UNIT, 1.5f, -1f);
        floatRow(m, "setSelfIllumination", Material::setSelfIllumination, Material::getSelfIllumination, 1f, 1f,
                 UNIT, 1.5f, -1f);
        floatRow(m, "setOpacityFalloff", Material::setOpacityFalloff, Material::getOpacityFalloff, -0.5f, -0.5f,
                 SIGNED_UNIT, 2f, -1.5f, nan);
        floatRow(m, "setShininess", Material::setShininess, Material::getShininess, 0.5f, 0.5f, NOT_NEGATIVE, -1f,
                 nan);
        floatRow(m, "setShininess", Material::setShininess, Material::getShininess, 2f, 1f, NOT_NEGATIVE, -0.25f);
        floatRow(m, "setShininessStrength", Material::setShininessStrength, Material::getShininessStrength, 3f, 3f,
                 NOT_NEGATIVE, -1f);

        // The filter level and the opacity-map strength are two settings.
        m.setOpacityMapStrength(0.8f);
        m.setFilterLevel(0.25f);
        check(m.getFilterLevel() == 0.25f && m.getOpacityMapStrength() == 0.8f, "filter level set alone");
        m.setOpacityMapStrength(0.1f);
        check(m.getFilterLevel() == 0.25f, "the opacity-map strength moved the filter level: " + m.getFilterLevel());

        // Modes and the transparency type.
        intRow(m, "setTransparencyType", Material::setTransparencyType, Material::getTransparencyType, 2, INVALID,
               3, -1);
        intRow(m, "setColorMapMode", Material::setColorMapMode, Material::getColorMapMode, 3, INVALID, 4, -1);
        intRow(m, "setReflectionMapMode", Material::setReflectionMapMode, Material::getReflectionMapMode, 2,
               INVALID, 4, -1);
        intRow(m, "setTexCoordMode", Material::setTexCoordMode, Material::getTexCoordMode, 1, ZERO_TO_TWO, 3, -1);
        m.setTexCoordMode(0);

        // Colours: 0xRRGGBB, the high bits dropped.
        IntSet[] colourSet = {Material::setDiffuseColor, Material::setAmbientColor, Material::setSpecularColor,
                              Material::setColSilhouetteEdge, Material::setColBoundaryEdge, Material::setColSharpEdge};
        IntGet[] colourGet = {Material::getDiffuseColor, Material::getAmbientColor, Material::getSpecularColor,
                              Material::getColSilhouetteEdge, Material::getColBoundaryEdge, Material::getColSharpEdge};
        for (int i = 0; i < colourSet.length; ++i) {
            colourSet[i].set(m, 0xFF000000 | (0x102030 * (i + 1)));
            check(colourGet[i].get(m) == 0x102030 * (i + 1), "colour " + i + ": " + Integer.toHexString(colourGet[i].get(m)));
        }

        // Edge thicknesses keep the low 8 bits.
        IntSet[] edgeSet = {Material::setSilhouetteEdgeThickness, Material::setBoundaryEdgeThickness,
                            Material::setSharpEdgeThickness};
        IntGet[] edgeGet = {Material::getSilhouetteEdgeThickness, Material::getBoundaryEdgeThickness,
                            Material::getSharpEdgeThickness};
        int[][] thickness = {{3, 3}, {300, 44}, {-1, 255}, {256, 0}, {0x1FF, 255}};
        for (int i = 0; i < edgeSet.length; ++i)
            for (int[] t : thickness) {
                edgeSet[i].set(m, t[0]);
                check(edgeGet[i].get(m) == t[1], "edge " + i + " thickness " + t[0] + " reads " + edgeGet[i].get(m));
            }
        m.setSharpEdgeCreaseAngle(45f);
        check(m.getSharpEdgeCreaseAngle() == 45f, "crease angle");

        // Filtering: the switch reads any of the bits 1, 2, 4 and writes 7 or 0.
        m.setColorMapFilteringFlags(2);
        check(m.getColorMapFilter() && m.getColorMapFilteringFlags() == 2, "flags 2 filter");
        m.setColorMapFilteringFlags(8);
        check(!m.getColorMapFilter(), "flag 8 is not a filter bit");
        m.setColorMapFilter(true);
        check(m.getColorMapFilteringFlags() == 7, "filter on writes 7");
        m.setColorMapFilter(false);
        check(m.getColorMapFilteringFlags() == 0, "filter off writes 0");
        m.setReflectionMapFilteringFlags(4);
        check(m.getReflectionMapFilter(), "reflection flag 4 filters");
        m.setReflectionMapFilter(false);
        check(m.getReflectionMapFilteringFlags() == 0 && !m.getReflectionMapFilter(), "reflection filter off");
        m.setReflectionMapFilter(true);
        check(m.getReflectionMapFilteringFlags() == 7, "reflection filter on writes 7");

        // Plain values.
        m.setShader(3);
        check(m.getShader() == 3, "shader");
        m.setShader(1);
        boolean sided = m.getDoubleSided();
        m.setDoubleSided(!sided);
        check(m.getDoubleSided() == !sided, "double sided");
        m.setOpacityMapAlphaChannel(true);
        check(m.getOpacityMapAlphaChannel(), "opacity from alpha");

        // Texture transforms: two components, z ignored in and 0 out.
        m.setOffsetXY(0.25f, -0.5f);
        check(vec(m.getOffset(), 0.25f, -0.5f, 0f), "offset " + str(m.getOffset()));
        m.setOffset(new OwnVector(1.5f, 2f, 7f));
        check(vec(m.getOffset(), 1.5f, 2f, 0f), "offset from a vector " + str(m.getOffset()));
        m.setRefOffsetXY(-1f, 0.125f);
        check(vec(m.getRefOffset(), -1f, 0.125f, 0f), "reflection offset " + str(m.getRefOffset()));
        m.setRefOffset(p.createVector(0.5f, 0.75f, 3f));
        check(vec(m.getRefOffset(), 0.5f, 0.75f, 0f), "reflection offset from a vector");
        m.setAngle(30f);
        check(m.getAngle() == 30f, "angle " + m.getAngle());
        m.setRefAngle(-45f);
        check(m.getRefAngle() == -45f, "reflection angle " + m.getRefAngle());

        m.setScaleXY(2f, 3f);
        check(vec(m.getScale(), 2f, 3f, 0f), "scale " + str(m.getScale()));
        m.setScale(p.createVector(4f, 5f, 0f));
        check(vec(m.getScale(), 4f, 5f, 0f), "a scale's z may be 0: " + str(m.getScale()));
        m.setRefScaleXY(-2f, 0.5f);
        check(vec(m.getRefScale(), -2f, 0.5f, 0f), "reflection scale " + str(m.getRefScale()));
        expect(() -> m.setScale(p.createVector(0f, 1f, 1f)), ZERO_SCALE, "setScale with x 0");
        expect(() -> m.setScale(new OwnVector(1f, 0f, 1f)), ZERO_SCALE, "setScale with y 0");
        expect(() -> m.setScaleXY(0f, 2f), ZERO_SCALE, "setScaleXY(0, 2)");
        expect(() -> m.setScaleXY(2f, 0f), ZERO_SCALE, "setScaleXY(2, 0)");
        expect(() -> m.setScale(null), NULL_OBJECT, "setScale(null)");
        check(vec(m.getScale(), 4f, 5f, 0f), "refused scales changed nothing: " + str(m.getScale()));
        expect(() -> m.setRefScale(p.createVector(1f, 0f, 1f)), ZERO_SCALE, "setRefScale with y 0");
        expect(() -> m.setRefScaleXY(0f, 1f), ZERO_SCALE, "setRefScaleXY(0, 1)");
        expect(() -> m.setRefScale(null), NULL_OBJECT, "setRefScale(null)");
        check(vec(m.getRefScale(), -2f, 0.5f, 0f), "refused reflection scales changed nothing");
        expect(() -> m.setOffset(null), NULL_OBJECT, "setOffset(null)");
        check(vec(m.getOffset(), 1.5f, 2f, 0f), "a refused offset changed nothing");
        // A vector whose getter throws: its own exception reaches the script.
        IVector3D throwing = new OwnVector(1f, 1f, 1f) {
            public float getY() { throw new IllegalStateException("no y"); }
        };
        Throwable fromGetter = thrown(() -> m.setScale(throwing));
        check(fromGetter instanceof IllegalStateException && "no y".equals(fromGetter.getMessage()),
              "the getter's exception: " + fromGetter);
        check(vec(m.getScale(), 4f, 5f, 0f), "a scale that could not be read changed nothing");

        // Maps: URL, plasma, shadow-map, video and capture images are taken,
        // a text image (or an image the module did not make) is refused and
        // null clears.
        IImage wood = w.findImage("Wood");
        check(wood instanceof ImageURL, "Wood as an ImageURL: " + wood);
        check(m.getColorMap() == wood, "the world's colour map is Wood: " + m.getColorMap());
        IImage text = w.findImage("Greeting");
        check(text instanceof ImageText, "Greeting as an ImageText: " + text);
        IImage own = new ImageURL();
        String[] takes = {"Lava", "Marble", "FloorShadow", "Video", "Screen"};
        String[] maps = {"colour", "opacity", "reflection", "bump"};
        for (int i = 0; i < maps.length; ++i) {
            final int which = i;
            java.util.function.Consumer<IImage> set = img -> {
                switch (which) {
                    case 0: m.setColorMap(img); break;
                    case 1: m.setOpacityMap(img); break;
                    case 2: m.setReflectionMap(img); break;
                    default: m.setBumpMap(img); break;
                }
            };
            java.util.function.Supplier<IImage> get = () -> {
                switch (which) {
                    case 0: return m.getColorMap();
                    case 1: return m.getOpacityMap();
                    case 2: return m.getReflectionMap();
                    default: return m.getBumpMap();
                }
            };
            for (String name : takes) {
                IImage img = w.findImage(name);
                check(img != null, "image " + name);
                accepted(() -> set.accept(img), maps[i] + " map " + name);
                check(get.get() == img, maps[i] + " map reads " + name + ": " + get.get());
            }
            set.accept(wood);
            expect(() -> set.accept(text), NOT_A_MAP, maps[i] + " map with a text image");
            check(get.get() == wood, maps[i] + " map kept after the text image: " + get.get());
            expect(() -> set.accept(own), NOT_A_MAP, maps[i] + " map with a wrapper of no image");
            check(get.get() == wood, maps[i] + " map kept after an empty wrapper");
            set.accept(null);
            check(get.get() == null, maps[i] + " map cleared by null");
        }

        // A wrapper that names no material reads nothing and changes nothing.
        Material none = new Material();
        check(none.getOpacity() == 0f && none.getScale() == null && none.getColorMap() == null, "an empty wrapper");
        none.setOpacity(0.5f);
        none.setColorMap(wood);
        System.out.println("MaterialCalls: all checks passed");
    }
}
