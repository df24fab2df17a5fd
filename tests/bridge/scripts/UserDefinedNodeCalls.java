import com.talvora.kwm22.*;

// UserDefinedNode on the showcase's "About" node: its properties by index and
// by name; refused additions add nothing.
public class UserDefinedNodeCalls implements PageScript {
    static void check(boolean ok, String what) {
        if (!ok) throw new AssertionError(what);
    }

    static String list(UserDefinedNode n) {
        StringBuilder b = new StringBuilder();
        for (int i = 0; i < n.getNumProperties(); ++i)
            b.append(i > 0 ? ", " : "").append(n.getPropName(i)).append('=').append(n.getValueByIndex(i));
        return b.toString();
    }

    public void start(KWMPlugin p) {
        UserDefinedNode about = (UserDefinedNode) ((World) p.getWorld()).findSceneNode("About");
        String start = "Title=kwm22 showcase, Author=kwm22, Made with=kwm-pack examples/showcase/showcase.json";
        check(list(about).equals(start), "the world's properties: " + list(about));

        // Additions refused for an empty name or value; nothing is added.
        String[][] refusedPairs = {{"Colour", ""}, {"", "blue"}, {"", ""}, {null, "blue"}, {"Colour", null}};
        for (String[] pair : refusedPairs) {
            check(!about.addProperty(pair[0], pair[1]), "added " + pair[0] + "=" + pair[1]);
            check(list(about).equals(start), "after refusing " + pair[0] + "=" + pair[1] + ": " + list(about));
        }
        // Indexes outside the list: null, false, or nothing happens.
        check(about.getPropName(3) == null && about.getValueByIndex(-1) == null, "no property 3 or -1");
        about.setValueByIndex(-1, "x");
        about.setPropName(3, "x");
        check(!about.removePropertyByIndex(3) && !about.removePropertyByIndex(-1), "nothing to remove there");
        check(list(about).equals(start), "after the index calls: " + list(about));

        // A name twice: setValue changes both, removeProperty the first.
        check(about.addProperty("Title", "again"), "a second Title");
        check(about.getNumProperties() == 4, "four properties");
        about.setValue("Title", "T");
        check("T".equals(about.getValue("Title")) && "T".equals(about.getValueByIndex(3)), "both values set");
        about.setValue("Missing", "x");
        check(about.getValue("Missing") == null && about.getNumProperties() == 4, "no property Missing");
        check(about.removeProperty("Title"), "removed the first Title");
        check(!about.removeProperty("Missing"), "nothing called Missing");
        check(list(about).equals("Author=kwm22, Made with=kwm-pack examples/showcase/showcase.json, Title=T"),
              "after removing: " + list(about));
        about.setPropName(0, "By");
        about.setValueByIndex(0, "someone");
        check(about.removePropertyByIndex(1), "removed index 1");
        check(list(about).equals("By=someone, Title=T"), "at the end: " + list(about));
        System.out.println("UserDefinedNodeCalls: all checks passed");
    }
}
