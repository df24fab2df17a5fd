import com.talvora.kwm22.*;

// Changes what three of the showcase's generated images show: the sign's
// text and colour, the lava's cells and first colour, and the screen, which
// a capture through ScreenCamera fills once it has a size.
public class DressImages implements PageScript {
    public void start(KWMPlugin plugin) {
        World w = (World) plugin.getWorld();
        ImageText sign = (ImageText) w.findImage("Greeting");
        sign.blockCache(true);
        sign.setText("Scripted sign\nline two");
        sign.setColor(0xE01010);
        sign.blockCache(false);
        ImagePlasma lava = (ImagePlasma) w.findImage("Lava");
        lava.setPlasmaType(0);
        lava.setColor(0, 0x2040FF);
        ImageCapture screen = (ImageCapture) w.findImage("Screen");
        screen.setSize(160, 120);
        screen.setCamera((ICamera) w.findSceneNode("ScreenCamera"));
        screen.update();
        System.out.println("dressed: " + sign.getText().replace('\n', '/') + ", lava type " + lava.getPlasmaType()
                + ", screen " + screen.getWidth() + " x " + screen.getHeight());
    }
}
