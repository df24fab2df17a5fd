import com.talvora.kwm22.*;
import java.util.function.Supplier;

// On the showcase's "Greeting": the properties read back as the world file
// has them and as a script sets them; opacities are clamped without a word;
// each refused call posts its message and changes nothing.
public class TextImageCalls implements PageScript {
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

    static String properties(ImageText t) {
        return t.getText() + "|" + t.getFontName() + "|" + t.getFontSize() + "|" + t.getImageWidth() + "x"
                + t.getImageHeight() + "|" + t.getStyle() + "|" + t.getTextAlignment() + "|" + t.getAntiAlias() + "|"
                + t.getCharSet() + "|" + Integer.toHexString(t.getColor()) + "|" + t.getForegroundOpacity() + "|"
                + t.getBackgroundOpacity();
    }

    public void start(KWMPlugin plugin) {
        World w = (World) plugin.getWorld();
        IImage image = w.findImage("Greeting");
        check(image instanceof ImageText, "Greeting is an ImageText: " + image);
        ImageText t = (ImageText) image;
        check(t.getType() == NodeType.IMAGE_TEXT, "type " + t.getType());
        check(t.isAvailable(), "rendered when read");
        String loaded = properties(t);
        check(loaded.equals("Welcome to kwm22\ntext drawn in the world|Arial|22|0x0|1|4|4|0|14284a|1.0|0.0"),
                "as the file has it: " + loaded);

        Supplier<String> state = () -> properties(t);
        refused("setFontSize(-1)", () -> t.setFontSize(-1), "Argument must be greater than 0", state);
        refused("setImageWidth(0)", () -> t.setImageWidth(0), "Argument must be 0 or greater", state);
        refused("setImageWidth(-3)", () -> t.setImageWidth(-3), "Argument must be 0 or greater", state);
        refused("setImageHeight(0)", () -> t.setImageHeight(0), "Argument must be 0 or greater", state);
        refused("setStyle(16)", () -> t.setStyle(16), "Invalid argument", state);
        refused("setStyle(-1)", () -> t.setStyle(-1), "Invalid argument", state);
        refused("setTextAlignment(9)", () -> t.setTextAlignment(9), "Invalid argument", state);
        refused("setTextAlignment(-1)", () -> t.setTextAlignment(-1), "Invalid argument", state);
        refused("setAntiAlias(3)", () -> t.setAntiAlias(3), "Invalid argument", state);
        refused("setAntiAlias(0)", () -> t.setAntiAlias(0), "Invalid argument", state);

        // Opacities are stored clamped to 0..1, without an exception.
        float[][] opacities = {{2, 1}, {-1, 0}, {0.25f, 0.25f}, {1, 1}};
        for (float[] c : opacities) {
            t.setForegroundOpacity(c[0]);
            check(t.getForegroundOpacity() == c[1], "foreground " + c[0] + " -> " + t.getForegroundOpacity());
            t.setBackgroundOpacity(c[0]);
            check(t.getBackgroundOpacity() == c[1], "background " + c[0] + " -> " + t.getBackgroundOpacity());
        }
        t.setBackgroundOpacity(0);

        t.blockCache(true);
        t.setText("Count 1");
        t.setFontName("Liberation Serif");
        t.setFontSize(0);
        t.setImageWidth(200);
        t.setImageHeight(50);
        t.setStyle(15);
        t.setTextAlignment(8);
        t.setAntiAlias(1);
        t.setCharSet(238);
        t.setColor(0xFF00FF00);
        t.blockCache(false);
        String set = properties(t);
        check(set.equals("Count 1|Liberation Serif|0|200x50|15|8|1|238|ff00|1.0|0.0"), "as set: " + set);
        t.setText("");
        check(t.getText() == null, "an empty text reads as null");
        t.setText(null);
        check(t.getText() == null, "a null text is empty");

        ImageText unbound = new ImageText();
        check(unbound.getFontSize() == 0 && unbound.getText() == null && !unbound.isAvailable(),
                "an unbound wrapper reads nothing");
        System.out.println("TextImageCalls: all checks passed");
    }
}
