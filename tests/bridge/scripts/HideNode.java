import com.talvora.kwm22.*;

// Hides the marble ball's transform: the ball goes from the picture, with
// everything below the transform.
public class HideNode implements PageScript {
    public void start(KWMPlugin p) {
        SceneNode bob = (SceneNode) ((World) p.getWorld()).findSceneNode("MarbleBob");
        bob.setVisibility(0f);
        System.out.println("HideNode: MarbleBob visible " + bob.isVisible());
    }
}
