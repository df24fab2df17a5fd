import com.talvora.kwm22.*;

// On the showcase with its "Tiles" picture failed to arrive: that image has
// no pixels to cut a cursor from.
public class CursorNotDownloaded implements PageScript {
    public void start(KWMPlugin p) {
        try {
            p.setCustomMouseCursor("Tiles", 0, 0, 0);
        } catch (IllegalArgumentException e) {
            if (!"The requested image has been downloaded yet.".equals(e.getMessage()))
                throw new AssertionError("message '" + e.getMessage() + "'");
            System.out.println("CursorNotDownloaded: all checks passed");
            return;
        }
        throw new AssertionError("nothing posted");
    }
}
