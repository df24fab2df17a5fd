import com.talvora.kwm22.BrowserListenerAdapter;
import com.talvora.kwm22.IImage;
import com.talvora.kwm22.ISceneNode;
import com.talvora.kwm22.IVideoURL;
import com.talvora.kwm22.IWorld;
import com.talvora.kwm22.KWMPlugin;
import com.talvora.kwm22.PageScript;
import com.talvora.kwm22.VideoURL;

/**
 * A video screen with play and pause on click, on the showcase: a left click on the screen at the
 * front left (found with a pick ray through the clicked pixel) pauses the video when it plays,
 * plays it on when it is paused, and starts it again when it has stopped. Clicks elsewhere do
 * nothing.
 */
public class VideoClick implements PageScript {
    @Override
    public void start(KWMPlugin plugin) {
        IWorld world = plugin.getWorld();
        IImage image = world.findImage("Video");
        ISceneNode screen = world.findSceneNode("VideoBox");
        if (!(image instanceof VideoURL) || screen == null) {
            System.err.println("VideoClick: the world has no video named Video on a node named VideoBox");
            return;
        }
        VideoURL video = (VideoURL) image;
        plugin.addListener(new BrowserListenerAdapter() {
            @Override
            public void mouseLButtonDown(int flags, short x, short y) {
                if (world.fireRay(x, y).getObj() != screen) return;
                switch (video.getState()) {
                    case 3:
                        video.pause();
                        break;
                    case 2:
                        video.unpause();
                        break;
                    case 1:
                        video.start();
                        break;
                    default:
                        return;
                }
                System.err.println("VideoClick: state " + video.getState() + " at " + video.getCurrentTime() + " ms");
            }

            @Override
            public void videoStart(IVideoURL v) {
                System.err.println("VideoClick: playing");
            }

            @Override
            public void videoStop(IVideoURL v) {
                System.err.println("VideoClick: stopped");
            }
        });
        System.err.println("VideoClick: click the screen");
    }
}
