import com.talvora.kwm22.*;

// After the world KeepImages saw has been replaced: every call on its image
// wrappers does nothing and answers 0, null or false; only the checks of
// plain arguments still refuse.
public class StaleImages implements PageScript {
    static void check(boolean ok, String what) {
        if (!ok) throw new AssertionError(what);
    }

    static Object kept(String name) {
        Object image = System.getProperties().get("kwm.test.image." + name);
        check(image != null, name + " was kept");
        return image;
    }

    public void start(KWMPlugin p) {
        VideoURL video = (VideoURL) kept("Video");
        video.start();
        video.setVolume(-100);
        video.setURL("screen.mpg");
        check(video.getState() == 0 && !video.isRunning() && video.getVolume() == 0 && video.getURL() == null
                && !video.isAvailable() && video.getTotalTime() == 0, "the gone video answers nothing");
        try {
            video.setVolume(1);
            throw new AssertionError("a volume out of range is refused before the lookup");
        } catch (IllegalArgumentException expected) {
        }
        ImagePlasma lava = (ImagePlasma) kept("Lava");
        lava.setSubdivHoriz(3);
        check(lava.getSubdivHoriz() == 0 && !lava.isAvailable(), "the gone plasma answers nothing");
        ImageText sign = (ImageText) kept("Greeting");
        sign.setText("gone");
        check(sign.getText() == null && sign.getFontSize() == 0, "the gone text image answers nothing");
        ImageShadowMap shadow = (ImageShadowMap) kept("FloorShadow");
        shadow.update();
        check(shadow.getWidth() == 0 && shadow.getShadowPlane() == null, "the gone shadow map answers nothing");
        ImageCapture screen = (ImageCapture) kept("Screen");
        screen.setSize(8, 8);
        screen.update();
        check(screen.getWidth() == 0 && !screen.isAvailable(), "the gone capture answers nothing");
        ImageURL tiles = (ImageURL) kept("Tiles");
        check(tiles.getURL() == null && !tiles.isAvailable(), "the gone URL image answers nothing");
        // The new world's images are new wrappers that work.
        IImage now = p.getWorld().findImage("Video");
        check(now instanceof VideoURL && now != video && ((VideoURL) now).getTotalTime() > 0, "the new world's video");
        System.out.println("StaleImages: all checks passed");
    }
}
