import com.talvora.kwm22.*;

// kwm-render --script: the marble ball stops bobbing where it stands, and the
// lamp's circle starts over from half way round.
public class StopAndStartAnimations implements PageScript {
    public void start(KWMPlugin p) {
        World w = (World) p.getWorld();
        Animation bob = (Animation) w.findAnimation("Bob");
        bob.stop();
        Animation circle = (Animation) w.findAnimation("Circle");
        circle.stop();
        circle.setAnimStartTime(2.5f);
        circle.start();
        System.out.println("StopAndStartAnimations: Bob state " + bob.getState() + ", Circle state "
                + circle.getState() + " from " + circle.getAnimStartTime());
    }
}
