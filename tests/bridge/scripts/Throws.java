import com.talvora.kwm22.*;

// A script whose start throws.
public class Throws implements PageScript {
    public void start(KWMPlugin p) {
        throw new IllegalStateException("thrown by the script");
    }
}
