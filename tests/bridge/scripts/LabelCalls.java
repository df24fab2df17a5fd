import com.talvora.kwm22.*;

// Label on the showcase: plain accessors; 2D values are vectors with z = 0,
// the line colour keeps its alpha.
public class LabelCalls implements PageScript {
    static void check(boolean ok, String what) {
        if (!ok) throw new AssertionError(what);
    }

    public void start(KWMPlugin p) {
        Label label = (Label) ((World) p.getWorld()).findSceneNode("PebbleLabel");
        check(label.getAlignment() == 7 && label.getLineMode() == 1 && label.getAttachMode() == 2, "the world's modes");
        check(label.getLineColor() == 0xFFF0C040, "line colour " + Integer.toHexString(label.getLineColor()));
        check(new Vector3D(2.4f, 1.25f, 0.3f).equals(label.getOffset3D()), "offset " + label.getOffset3D());

        label.setSizeXY(30, 20);
        check(new Vector3D(30, 20, 0).equals(label.getSize()), "size " + label.getSize());
        label.setSize(new Vector3D(12.5f, 8f, 99f));
        check(new Vector3D(12.5f, 8f, 0).equals(label.getSize()), "z is ignored: " + label.getSize());
        label.setOffset2DXY(-3, 4);
        check(new Vector3D(-3, 4, 0).equals(label.getOffset2D()), "offset 2D " + label.getOffset2D());
        label.setOffset2D(new Vector3D(1, 2, 3));
        check(new Vector3D(1, 2, 0).equals(label.getOffset2D()), "offset 2D from a vector");
        label.setTargetOffset2DXY(7, 8);
        check(new Vector3D(7, 8, 0).equals(label.getTargetOffset2D()), "target 2D");
        label.setTargetOffset2D(new Vector3D(5, 6, 7));
        check(new Vector3D(5, 6, 0).equals(label.getTargetOffset2D()), "target 2D from a vector");
        label.setOffset3DXYZ(1, 2, 3);
        check(new Vector3D(1, 2, 3).equals(label.getOffset3D()), "offset 3D");
        label.setOffset3D(new Vector3D(4, 5, 6));
        check(new Vector3D(4, 5, 6).equals(label.getOffset3D()), "offset 3D from a vector");
        label.setTargetOffset3DXYZ(-1, -2, -3);
        check(new Vector3D(-1, -2, -3).equals(label.getTargetOffset3D()), "target 3D");
        label.setTargetOffset3D(new Vector3D(0.5f, 0.25f, 0.125f));
        check(new Vector3D(0.5f, 0.25f, 0.125f).equals(label.getTargetOffset3D()), "target 3D from a vector");
        try {
            label.setOffset3D(null);
            throw new AssertionError("a null vector was taken");
        } catch (IllegalArgumentException e) {
            check("Argument may not be a null object reference".equals(e.getMessage()), e.getMessage());
        }
        check(new Vector3D(4, 5, 6).equals(label.getOffset3D()), "offset 3D after the refusal");

        label.setLineColor(0x80FF0000);
        check(label.getLineColor() == 0x80FF0000, "line colour with alpha");
        // Stored unchecked: the renderer gives every value its meaning.
        int[] values = {0, 8, 9, -1};
        for (int v : values) {
            label.setAlignment(v);
            label.setLineMode(v);
            label.setAttachMode(v);
            label.setLineWidth(v);
            check(label.getAlignment() == v && label.getLineMode() == v && label.getAttachMode() == v
                      && label.getLineWidth() == v, "stored " + v);
        }
        System.out.println("LabelCalls: all checks passed");
    }
}
