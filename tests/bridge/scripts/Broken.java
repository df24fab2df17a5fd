import com.talvora.kwm22.*;

// A script that does not compile.
public class Broken implements PageScript {
    public void start(KWMPlugin p) {
        int x = "not a number";
    }
}
