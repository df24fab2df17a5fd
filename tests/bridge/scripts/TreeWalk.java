import com.talvora.kwm22.*;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Comparator;
import java.util.HashMap;
import java.util.IdentityHashMap;
import java.util.List;
import java.util.Map;

// Walks everything a script can reach from the plug-in's world and prints
// every value its getters give, for a comparison with what the world file
// holds (tree_walk_test.cpp, with the table of fields tree_walk_fields.txt).
//
// The getters are found, not listed: every native of the object's class and
// its superclasses in the package that takes no argument and returns a value
// (the node handle aside), and every native that takes an index and has a
// count getter in COUNTS below, called for each index. An engine object a getter returns
// is walked in its turn, once; the world is object 0. The output, one object
// after another:
//
//   object 12 Geometry at 7.getChild[2]
//     Node.getName = "Floor"
//     Geometry.getMaterial[0] = object 13
//     SceneNode.getVisibility = 1.0
//
// with ints and floats as Java prints them, strings quoted (\" \\ \n \r \t
// and \\uXXXX below 0x20 escaped, null as null), vectors as [x, y, z], engine
// objects as "object N" (null as null), a getter the module does not
// implement yet as "unbuilt", and one that threw as "threw" and the
// exception.
public class TreeWalk implements PageScript {
    // Indexed getters and the getter that counts their indexes, by the class
    // that declares them.
    static final String[][] COUNTS = {
        {"World.getImage", "getNumImages"},
        {"World.getMaterial", "getNumMaterials"},
        {"World.getAnimation", "getNumAnimations"},
        {"SceneNode.getChild", "getNumChildren"},
        {"Geometry.getMaterial", "getNumFacetLists"},
        {"Geometry.getVertexPosition", "getNumVertices"},
        {"UserDefinedNode.getPropName", "getNumProperties"},
        {"UserDefinedNode.getValueByIndex", "getNumProperties"},
    };

    final Map<Object, Integer> numbers = new IdentityHashMap<>();
    final ArrayDeque<Object> queue = new ArrayDeque<>();
    final Map<Object, String> reachedAt = new IdentityHashMap<>();
    final StringBuilder out = new StringBuilder();

    public void start(KWMPlugin plugin) throws Exception {
        IWorld world = plugin.getWorld();
        if (world == null) throw new IllegalStateException("the plug-in has no world");
        number(world, "plugin.getWorld");
        while (!queue.isEmpty()) walk(queue.poll());
        System.out.print(out);
        System.out.flush();
    }

    int number(Object object, String at) {
        Integer n = numbers.get(object);
        if (n != null) return n;
        numbers.put(object, numbers.size());
        reachedAt.put(object, at);
        queue.add(object);
        return numbers.size() - 1;
    }

    void walk(Object object) throws Exception {
        int n = numbers.get(object);
        out.append("object ").append(n).append(' ').append(object.getClass().getSimpleName())
            .append(" at ").append(reachedAt.get(object)).append('\n');
        Map<String, Method> natives = new HashMap<>();
        List<Method> methods = new ArrayList<>(Arrays.asList(object.getClass().getMethods()));
        methods.sort(Comparator.comparing((Method m) -> m.getDeclaringClass().getSimpleName())
                         .thenComparing(Method::getName));
        methods.removeIf(m -> !Modifier.isNative(m.getModifiers())
                              || m.getDeclaringClass().getPackage() != KWMObject.class.getPackage());
        for (Method m : methods)
            if (m.getParameterCount() == 0) natives.put(m.getName(), m);
        for (Method m : methods) {
            if (m.getReturnType() == void.class) continue;
            String name = m.getDeclaringClass().getSimpleName() + "." + m.getName();
            if (m.getParameterCount() == 0) {
                if (m.getName().equals("internal__GetNodeHandle")) continue;
                line(n, name, m, object, null);
            } else if (m.getParameterCount() == 1 && m.getParameterTypes()[0] == int.class) {
                String counter = countOf(name);
                if (counter == null || !natives.containsKey(counter)) continue;
                Object count;
                try {
                    count = natives.get(counter).invoke(object);
                } catch (InvocationTargetException e) {
                    continue;  // the count getter's own line shows why
                }
                for (int i = 0; i < (Integer) count; ++i) line(n, name + "[" + i + "]", m, object, i);
            }
        }
    }

    static String countOf(String name) {
        for (String[] row : COUNTS)
            if (row[0].equals(name)) return row[1];
        return null;
    }

    void line(int n, String name, Method m, Object object, Integer index) throws IllegalAccessException {
        String value;
        try {
            Object result = index == null ? m.invoke(object) : m.invoke(object, index);
            value = show(result, n + "." + name.substring(name.indexOf('.') + 1));
        } catch (InvocationTargetException e) {
            Throwable cause = e.getCause();
            value = cause instanceof UnsatisfiedLinkError ? "unbuilt" : "threw " + cause;
        }
        out.append("  ").append(name).append(" = ").append(value).append('\n');
    }

    String show(Object value, String at) {
        if (value == null) return "null";
        if (value instanceof String) return quote((String) value);
        if (value instanceof IVector3D) {
            IVector3D v = (IVector3D) value;
            return "[" + v.getX() + ", " + v.getY() + ", " + v.getZ() + "]";
        }
        if (value instanceof KWMObject || value instanceof IWorld) return "object " + number(value, at);
        return String.valueOf(value);
    }

    static String quote(String s) {
        StringBuilder b = new StringBuilder("\"");
        for (char c : s.toCharArray()) {
            switch (c) {
                case '"': b.append("\\\""); break;
                case '\\': b.append("\\\\"); break;
                case '\n': b.append("\\n"); break;
                case '\r': b.append("\\r"); break;
                case '\t': b.append("\\t"); break;
                default:
                    if (c < 0x20) b.append(String.format("\\u%04X", (int) c));
                    else b.append(c);
            }
        }
        return b.append('"').toString();
    }
}
