import com.talvora.kwm22.*;

/**
 * Starts the playground's "Hop" animation when the world starts (at once when the world is
 * already running: a listener added late hears worldStart then) and shows each of its events on
 * the console with the world time it came at: its start, its named events "up", "top" and "down"
 * in each of its two loops, its second loop and its stop.
 */
public class AnimationEvents implements PageScript {
    public void start(KWMPlugin plugin) {
        final IWorld world = plugin.getWorld();
        plugin.addListener(new BrowserListenerAdapter() {
            void show(String what) {
                System.out.println("AnimationEvents: " + what + " at " + world.getTime());
            }

            @Override
            public void worldStart() {
                world.findAnimation("Hop").start();
            }

            @Override
            public void animationStart(IAnimation a) {
                show(a.getName() + " started");
            }

            @Override
            public void animationEvent(IAnimation a, String name) {
                show(a.getName() + ": " + name);
            }

            @Override
            public void animationLoop(IAnimation a) {
                show(a.getName() + " loops");
            }

            @Override
            public void animationStop(IAnimation a) {
                show(a.getName() + " stopped");
            }
        });
    }
}
