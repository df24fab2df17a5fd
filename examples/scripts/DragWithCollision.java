import com.talvora.kwm22.*;

/**
 * Drags the playground's orange box left and right with the left button. Each pointer move moves
 * the box by a collision move, which stops it where it would first touch another object (one of
 * the blue walls, say); the console says what it hit.
 */
public class DragWithCollision implements PageScript {
    static final float UNITS_PER_PIXEL = 0.025f;
    boolean dragging;
    short lastX;

    public void start(KWMPlugin plugin) {
        final IWorld world = plugin.getWorld();
        final GeneralTransform slider = (GeneralTransform) world.findSceneNode("SliderPosition");
        plugin.addListener(new BrowserListenerAdapter() {
            @Override
            public void mouseLButtonDown(int flags, short x, short y) {
                IRayIntersection hit = world.fireRay(x, y);
                dragging = hit != null && hit.getObj() != null && "Slider".equals(hit.getObj().getName());
                lastX = x;
            }

            @Override
            public void mouseMove(int flags, short x, short y) {
                if (!dragging || (flags & BrowserListener.FLAG_LBUTTON) == 0) return;
                float dx = (x - lastX) * UNITS_PER_PIXEL;
                lastX = x;
                ICollisionDetection c = slider.setCollisionMoveBy(plugin.createVector(dx, 0, 0));
                if (c != null && c.getObj() != null)
                    System.out.println("DragWithCollision: stopped by " + c.getObj().getName() + " after "
                            + c.getTime() + " of the move");
            }

            @Override
            public void mouseLButtonUp(int flags, short x, short y) {
                dragging = false;
            }
        });
    }
}
