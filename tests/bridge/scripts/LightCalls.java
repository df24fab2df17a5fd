import com.talvora.kwm22.*;

// Light on the showcase's spot light: the checked setters refuse their bad
// values and keep the old ones, the beam widths are independent, and the
// include/exclude list takes nodes by id.
public class LightCalls implements PageScript {
    static void check(boolean ok, String what) {
        if (!ok) throw new AssertionError(what);
    }

    static void refused(Runnable call, String message) {
        try {
            call.run();
        } catch (IllegalArgumentException e) {
            check(e.getClass() == IllegalArgumentException.class, "class " + e.getClass().getName());
            check(message.equals(e.getMessage()), "message '" + e.getMessage() + "', expected '" + message + "'");
            return;
        }
        throw new AssertionError("nothing posted, expected: " + message);
    }

    interface FloatSetter { void set(Light l, float v); }
    interface FloatGetter { float get(Light l); }

    public void start(KWMPlugin p) {
        World w = (World) p.getWorld();
        Light spot = (Light) w.findSceneNode("Spot");
        check(spot.getBeamWidth() == 50f && spot.getInnerBeamWidth() == 30f, "the world's beam widths");

        // The inner beam width is a setting of its own.
        spot.setInnerBeamWidth(20f);
        check(spot.getInnerBeamWidth() == 20f, "inner beam width " + spot.getInnerBeamWidth());
        check(spot.getBeamWidth() == 50f, "beam width after setInnerBeamWidth: " + spot.getBeamWidth());
        spot.setBeamWidth(0f);
        check(spot.getBeamWidth() == 0f && spot.getInnerBeamWidth() == 20f, "beam width 0 is allowed");

        // Refused values, each with the value that stays.
        String greater = "Argument must be greater than 0", orMore = "Argument must be 0 or greater";
        Object[][] refusals = {
            {(FloatSetter) Light::setDecayStart, (FloatGetter) Light::getDecayStart, 0f, greater},
            {(FloatSetter) Light::setDecayStart, (FloatGetter) Light::getDecayStart, -1f, greater},
            {(FloatSetter) Light::setDecayStart, (FloatGetter) Light::getDecayStart, Float.NaN, greater},
            {(FloatSetter) Light::setBeamWidth, (FloatGetter) Light::getBeamWidth, -0.5f, orMore},
            {(FloatSetter) Light::setInnerBeamWidth, (FloatGetter) Light::getInnerBeamWidth, -1f, orMore},
        };
        for (Object[] r : refusals) {
            FloatSetter set = (FloatSetter) r[0];
            FloatGetter get = (FloatGetter) r[1];
            float before = get.get(spot);
            refused(() -> set.set(spot, (Float) r[2]), (String) r[3]);
            check(get.get(spot) == before, "kept " + before + " after " + r[2] + ": " + get.get(spot));
        }
        spot.setDecayStart(2.5f);
        check(spot.getDecayStart() == 2.5f, "decay start " + spot.getDecayStart());

        check(spot.getDecay() == 0, "the world's decay");
        for (int bad : new int[] {3, -1, Integer.MIN_VALUE}) {
            refused(() -> spot.setDecay(bad), "Argument must be 0, 1 or 2");
            check(spot.getDecay() == 0, "decay after " + bad + ": " + spot.getDecay());
        }
        spot.setDecay(2);
        check(spot.getDecay() == 2, "decay 2");

        spot.setBrightness(-3f);
        check(spot.getBrightness() == 0f, "a negative brightness is stored as 0: " + spot.getBrightness());
        spot.setBrightness(1.25f);
        check(spot.getBrightness() == 1.25f, "brightness");
        spot.setColor(0xFF102030);
        check(spot.getColor() == 0x102030, "colour " + Integer.toHexString(spot.getColor()));

        // The flags, each alone.
        spot.setParallel(true);
        spot.setShadowCaster(true);
        spot.setDiffuse(false);
        spot.setSpecular(true);
        check(spot.isParallel() && spot.isShadowCaster() && !spot.isDiffuse() && spot.isSpecular(), "flags");
        spot.setParallel(false);
        check(!spot.isParallel() && spot.isShadowCaster(), "parallel cleared alone");

        // The node list: null refused with 101 and nothing changed.
        check(spot.eilistIsEmpty() && spot.eilistIsExclude(), "the world's list is empty and excludes");
        refused(() -> spot.eilistAdd(null), "Invalid argument");
        refused(() -> spot.eilistRemove(null), "Invalid argument");
        refused(() -> spot.eilistContains(null), "Invalid argument");
        refused(() -> spot.eilistFindAncestorOf(null), "Invalid argument");
        check(spot.eilistIsEmpty(), "the list after the refusals");

        SceneNode bob = (SceneNode) w.findSceneNode("MarbleBob");
        SceneNode turn = (SceneNode) w.findSceneNode("MarbleTurn");
        SceneNode ball = (SceneNode) w.findSceneNode("MarbleBall");
        spot.eilistAdd(bob);
        spot.eilistAdd(bob);  // present already: nothing more
        check(!spot.eilistIsEmpty() && spot.eilistContains(bob) && !spot.eilistContains(ball), "bob listed");
        check(spot.eilistFindAncestorOf(ball) == bob, "the listed ancestor of the ball");
        check(spot.eilistFindAncestorOf(bob) == bob, "a listed node is its own listed ancestor");
        check(spot.eilistFindAncestorOf(w.findSceneNode("Floor")) == null, "the floor has none listed");
        spot.eilistAdd(ball);
        check(spot.eilistFindAncestorOf(ball) == ball, "the nearest listed node");
        spot.eilistRemove(bob);
        check(!spot.eilistContains(bob) && spot.eilistFindAncestorOf(turn) == null, "one removal takes bob out");
        spot.eilistSetExclude(false);
        check(!spot.eilistIsExclude(), "an include list");
        spot.eilistEmpty();
        check(spot.eilistIsEmpty() && !spot.eilistContains(ball), "emptied");
        System.out.println("LightCalls: all checks passed");
    }
}
