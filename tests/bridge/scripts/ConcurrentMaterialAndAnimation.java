import com.talvora.kwm22.*;

// Two script threads at once on the showcase while its world updates (every
// change asks for a frame): one recolours a material and swaps its texture,
// the other pauses, stops and restarts an animation and changes its loops.
// Both end with known settings, read back once they have been joined.
public class ConcurrentMaterialAndAnimation implements PageScript {
    static void check(boolean ok, String what) {
        if (!ok) throw new AssertionError(what);
    }

    static final int ROUNDS = 12;

    public void start(KWMPlugin p) {
        World w = (World) p.getWorld();
        Material m = (Material) w.findMaterial("FarMaterial");
        IImage lava = w.findImage("Lava");
        IImage marble = w.findImage("Marble");
        Animation spin = (Animation) w.findAnimation("Spin");
        Throwable[] failed = new Throwable[2];

        Thread colours = new Thread(() -> {
            try {
                for (int i = 0; i < ROUNDS; ++i) {
                    m.setDiffuseColor(i * 0x010203);
                    check(m.getDiffuseColor() == i * 0x010203, "colour " + i + " read back on its own thread");
                    m.setColorMap(i % 2 == 0 ? lava : marble);
                    m.setOpacity((i % 5) / 4f);
                }
                m.setDiffuseColor(0x123456);
                m.setColorMap(null);
            } catch (Throwable t) {
                failed[0] = t;
            }
        });
        Thread playing = new Thread(() -> {
            try {
                for (int i = 0; i < ROUNDS; ++i) {
                    spin.pause();
                    spin.unpause();
                    spin.stop();
                    spin.setLoops(i % 3);
                    check(spin.getLoops() == i % 3, "loops " + i + " read back on its own thread");
                    spin.start();
                    spin.setUpdateTime(0.5f);
                }
            } catch (Throwable t) {
                failed[1] = t;
            }
        });
        colours.start();
        playing.start();
        try {
            colours.join();
            playing.join();
        } catch (InterruptedException e) {
            throw new AssertionError(e);
        }
        for (Throwable t : failed)
            if (t != null) throw new AssertionError("a script thread failed: " + t, t);
        check(m.getDiffuseColor() == 0x123456 && m.getColorMap() == null, "the material's last settings");
        check(spin.getLoops() == (ROUNDS - 1) % 3, "the animation's last loops: " + spin.getLoops());
        System.out.println("ConcurrentMaterialAndAnimation: all checks passed");
    }
}
