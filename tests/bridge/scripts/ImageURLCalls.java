import com.talvora.kwm22.*;

// On the showcase's "Tiles": the URL image's fields, and setURL starting a
// download of the new address (the test sees it requested).
public class ImageURLCalls implements PageScript {
    static void check(boolean ok, String what) {
        if (!ok) throw new AssertionError(what);
    }

    public void start(KWMPlugin plugin) {
        World w = (World) plugin.getWorld();
        IImage image = w.findImage("Tiles");
        check(image instanceof ImageURL, "Tiles is an ImageURL: " + image);
        ImageURL u = (ImageURL) image;
        check(u == w.findImage("Tiles"), "the same image twice is the same object");
        check(u.getType() == NodeType.IMAGE_URL, "type " + u.getType());
        check("tiles.png".equals(u.getURL()), "url " + u.getURL());
        check(u.getImportant() && u.isAvailable(), "important and available");
        check(w.findImage("No such image") == null, "a missing image is null");

        u.setURL("no-such-picture.png");
        check("no-such-picture.png".equals(u.getURL()), "the new URL " + u.getURL());

        ImageURL unbound = new ImageURL();
        unbound.setURL("elsewhere.png");
        check(unbound.getURL() == null && !unbound.isAvailable() && !unbound.getImportant(),
                "an unbound wrapper reads and changes nothing");
        check(unbound.getType() == NodeType.IMAGE_URL, "the type is the class's");
        System.out.println("ImageURLCalls: all checks passed");
    }
}
