import com.talvora.kwm22.*;

// Keeps the showcase's image wrappers for StaleImages, which runs once the
// world has been replaced.
public class KeepImages implements PageScript {
    public void start(KWMPlugin p) {
        World w = (World) p.getWorld();
        for (String name : new String[] {"Video", "Lava", "Greeting", "FloorShadow", "Screen", "Tiles"}) {
            IImage image = w.findImage(name);
            if (image == null) throw new AssertionError("no image " + name);
            System.getProperties().put("kwm.test.image." + name, image);
        }
        System.out.println("KeepImages: kept");
    }
}
