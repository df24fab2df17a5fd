import com.talvora.kwm22.*;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.nio.file.Files;
import java.nio.file.Path;

// Every native the module exports (one "class name signature" a line in the
// test's list, kwm_bridge_exports_<pid>.txt in the temporary directory) is a
// native method of the jar's class with that signature.
public class JarNatives implements PageScript {
    static String descriptor(Class<?> c) {
        if (c == void.class) return "V";
        if (c == boolean.class) return "Z";
        if (c == short.class) return "S";
        if (c == int.class) return "I";
        if (c == float.class) return "F";
        if (c == long.class) return "J";
        if (c == double.class) return "D";
        if (c == byte.class) return "B";
        if (c == char.class) return "C";
        if (c.isArray()) return "[" + descriptor(c.getComponentType());
        return "L" + c.getName().replace('.', '/') + ";";
    }

    public void start(KWMPlugin p) {
        try {
            for (String line : Files.readAllLines(Path.of(System.getProperty("java.io.tmpdir"),
                    "kwm_bridge_exports_" + ProcessHandle.current().pid() + ".txt"))) {
                if (line.isBlank()) continue;
                String[] f = line.split(" ");
                Class<?> c = Class.forName(f[0].replace('/', '.'));
                boolean found = false;
                for (Method m : c.getDeclaredMethods()) {
                    StringBuilder sig = new StringBuilder("(");
                    for (Class<?> a : m.getParameterTypes()) sig.append(descriptor(a));
                    sig.append(")").append(descriptor(m.getReturnType()));
                    if (m.getName().equals(f[1]) && sig.toString().equals(f[2])) {
                        if (!Modifier.isNative(m.getModifiers())) throw new AssertionError(line + " is not native");
                        found = true;
                    }
                }
                if (!found) throw new AssertionError(line + " is not in the jar");
            }
        } catch (Exception e) {
            throw new AssertionError(e.toString());
        }
        System.out.println("JarNatives: all checks passed");
    }
}
