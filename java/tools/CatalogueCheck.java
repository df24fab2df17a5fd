import java.io.IOException;
import java.lang.reflect.Constructor;
import java.lang.reflect.Field;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.Deque;
import java.util.Enumeration;
import java.util.HashSet;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.TreeMap;
import java.util.jar.JarEntry;
import java.util.jar.JarFile;

/**
 * Compares bridge/catalogue.txt with the classes of kwm22.jar, both ways, and prints every
 * difference:
 *
 * <ul>
 *   <li>each catalogue class is in the jar; each "field" is an instance field of that class or a
 *       superclass with that type; each "method" a non-native instance method (or a public
 *       constructor, for {@code <init>}) of the class, its superclasses or interfaces; each
 *       "native" a native instance method the class itself declares;
 *   <li>each native the jar declares is in the catalogue under its class, and each wrapper class
 *       (a {@code KWMObject} subclass) and each class with natives has a catalogue section.
 * </ul>
 *
 * A malformed catalogue line is a difference too. Exit status: 0 when they agree, 1 when they
 * differ, 2 when the files cannot be read.
 *
 * <pre>java -cp catalogue-check.jar CatalogueCheck CATALOGUE JAR [--classes N] [--natives N]</pre>
 */
public final class CatalogueCheck {
    private static final Set<String> LOCKS = Set.of("world", "none", "update", "current");

    /** One catalogue section. */
    private static final class Section {
        final String path;
        final int line;
        final List<String[]> fields = new ArrayList<>();   // name, signature, line
        final List<String[]> methods = new ArrayList<>();  // name, signature, line
        final Map<String, String[]> natives = new LinkedHashMap<>(); // name+sig -> name, sig, lock, line

        Section(String path, int line) {
            this.path = path;
            this.line = line;
        }
    }

    private final List<String> differences = new ArrayList<>();
    private final Map<String, Section> sections = new LinkedHashMap<>();
    private int nativeCount;

    private void differ(String text) {
        differences.add(text);
    }

    public static void main(String[] args) {
        if (args.length < 2) {
            System.err.println("usage: CatalogueCheck CATALOGUE JAR [--classes N] [--natives N]");
            System.exit(2);
        }
        int wantClasses = -1;
        int wantNatives = -1;
        for (int i = 2; i + 1 < args.length; i += 2) {
            if (args[i].equals("--classes")) {
                wantClasses = Integer.parseInt(args[i + 1]);
            } else if (args[i].equals("--natives")) {
                wantNatives = Integer.parseInt(args[i + 1]);
            } else {
                System.err.println("CatalogueCheck: unknown option " + args[i]);
                System.exit(2);
            }
        }
        CatalogueCheck check = new CatalogueCheck();
        try {
            check.readCatalogue(Path.of(args[0]));
            check.compare(Path.of(args[1]));
        } catch (IOException e) {
            System.err.println("CatalogueCheck: " + e.getMessage());
            System.exit(2);
        }
        if (wantClasses >= 0 && check.sections.size() != wantClasses) {
            check.differ("catalogue: " + check.sections.size() + " classes, expected " + wantClasses);
        }
        if (wantNatives >= 0 && check.nativeCount != wantNatives) {
            check.differ("catalogue: " + check.nativeCount + " natives, expected " + wantNatives);
        }
        for (String d : check.differences) {
            System.out.println(d);
        }
        System.out.println("catalogue check: " + check.sections.size() + " classes, " + check.nativeCount
            + " natives, " + check.differences.size() + " difference(s)");
        System.exit(check.differences.isEmpty() ? 0 : 1);
    }

    // ---- the catalogue ------------------------------------------------------------------

    private void readCatalogue(Path file) throws IOException {
        List<String> lines = Files.readAllLines(file, StandardCharsets.UTF_8);
        Section current = null;
        for (int n = 1; n <= lines.size(); n++) {
            String raw = lines.get(n - 1);
            int hash = raw.indexOf('#');
            String text = hash >= 0 ? raw.substring(0, hash) : raw;
            text = text.strip();
            if (text.isEmpty()) {
                continue;
            }
            String where = "catalogue line " + n + ": ";
            String[] f = text.split(" ", -1);
            for (String part : f) {
                if (part.isEmpty()) {
                    differ(where + "fields must be separated by single spaces: " + text);
                    f = null;
                    break;
                }
            }
            if (f == null) {
                continue;
            }
            switch (f[0]) {
                case "class":
                    if (f.length != 2 || !f[1].matches("[A-Za-z_$][\\w$]*(/[A-Za-z_$][\\w$]*)*")) {
                        differ(where + "expected: class <path>");
                        current = null;
                        break;
                    }
                    if (sections.containsKey(f[1])) {
                        differ(where + "class " + f[1] + " listed again (first at line "
                            + sections.get(f[1]).line + ")");
                        current = sections.get(f[1]);
                        break;
                    }
                    current = new Section(f[1], n);
                    sections.put(f[1], current);
                    break;
                case "field":
                case "method":
                case "native": {
                    int want = f[0].equals("native") ? 4 : 3;
                    if (f.length != want) {
                        differ(where + "expected: " + f[0] + " <name> <signature>"
                            + (want == 4 ? " <lock>" : ""));
                        break;
                    }
                    if (current == null) {
                        differ(where + f[0] + " line outside a class section");
                        break;
                    }
                    boolean isField = f[0].equals("field");
                    if (isField ? !validField(f[2], 0, true) : !validMethod(f[2])) {
                        differ(where + "malformed signature " + f[2]);
                        break;
                    }
                    if (!f[1].matches("[A-Za-z_$][\\w$]*") && !(f[0].equals("method") && f[1].equals("<init>"))) {
                        differ(where + "malformed name " + f[1]);
                        break;
                    }
                    String[] item = {f[1], f[2], f[0].equals("native") ? f[3] : "", Integer.toString(n)};
                    if (f[0].equals("native")) {
                        if (!LOCKS.contains(f[3])) {
                            differ(where + "lock " + f[3] + " is not one of " + LOCKS);
                        }
                        if (current.natives.containsKey(f[1] + f[2])) {
                            differ(where + "native " + f[1] + f[2] + " listed again in " + current.path);
                            break;
                        }
                        current.natives.put(f[1] + f[2], item);
                        nativeCount++;
                    } else {
                        List<String[]> list = isField ? current.fields : current.methods;
                        for (String[] old : list) {
                            // A field is named by its name alone, a method by name and signature.
                            if (old[0].equals(f[1]) && (isField || old[1].equals(f[2]))) {
                                differ(where + f[0] + " " + f[1] + " " + f[2] + " listed again in " + current.path);
                            }
                        }
                        list.add(item);
                    }
                    break;
                }
                default:
                    differ(where + "unknown item " + f[0]);
            }
        }
    }

    /** Tells whether s, from index i, is exactly one field signature (to the end when whole). */
    private static boolean validField(String s, int i, boolean whole) {
        int end = fieldEnd(s, i);
        return end > i && (!whole || end == s.length());
    }

    /** Returns the index after the field signature starting at i, or -1. */
    private static int fieldEnd(String s, int i) {
        while (i < s.length() && s.charAt(i) == '[') {
            i++;
        }
        if (i >= s.length()) {
            return -1;
        }
        char c = s.charAt(i);
        if ("ZBCSIJFD".indexOf(c) >= 0) {
            return i + 1;
        }
        if (c == 'L') {
            int semi = s.indexOf(';', i);
            if (semi <= i + 1) {
                return -1;
            }
            String name = s.substring(i + 1, semi);
            return name.matches("[A-Za-z_$][\\w$]*(/[A-Za-z_$][\\w$]*)*") ? semi + 1 : -1;
        }
        return -1;
    }

    private static boolean validMethod(String s) {
        if (s.isEmpty() || s.charAt(0) != '(') {
            return false;
        }
        int i = 1;
        while (i < s.length() && s.charAt(i) != ')') {
            int end = fieldEnd(s, i);
            if (end < 0) {
                return false;
            }
            i = end;
        }
        if (i >= s.length()) {
            return false;
        }
        i++;
        if (i == s.length() - 1 && s.charAt(i) == 'V') {
            return true;
        }
        return fieldEnd(s, i) == s.length();
    }

    // ---- the jar --------------------------------------------------------------------------

    static String descriptor(Class<?> c) {
        if (c.isArray()) {
            return "[" + descriptor(c.getComponentType());
        }
        if (c.isPrimitive()) {
            if (c == int.class) return "I";
            if (c == float.class) return "F";
            if (c == boolean.class) return "Z";
            if (c == short.class) return "S";
            if (c == void.class) return "V";
            if (c == long.class) return "J";
            if (c == double.class) return "D";
            if (c == byte.class) return "B";
            return "C";
        }
        return "L" + c.getName().replace('.', '/') + ";";
    }

    static String descriptor(Class<?>[] params, Class<?> result) {
        StringBuilder b = new StringBuilder("(");
        for (Class<?> p : params) {
            b.append(descriptor(p));
        }
        return b.append(')').append(descriptor(result)).toString();
    }

    private void compare(Path jarPath) throws IOException {
        Map<String, Class<?>> jarClasses = new TreeMap<>();
        // The jar's classes alone: the parent is the platform loader, so nothing from the class
        // path stands in for a class the jar lacks.
        URLClassLoader loader = new URLClassLoader(new URL[] {jarPath.toUri().toURL()},
            ClassLoader.getPlatformClassLoader());
        try (JarFile jar = new JarFile(jarPath.toFile())) {
            for (Enumeration<JarEntry> e = jar.entries(); e.hasMoreElements();) {
                String name = e.nextElement().getName();
                if (!name.endsWith(".class") || name.equals("module-info.class")) {
                    continue;
                }
                String path = name.substring(0, name.length() - ".class".length());
                try {
                    jarClasses.put(path, Class.forName(path.replace('/', '.'), false, loader));
                } catch (ClassNotFoundException | LinkageError ex) {
                    differ("jar: " + path + " cannot be loaded: " + ex);
                }
            }
        }

        for (Section s : sections.values()) {
            Class<?> c = jarClasses.get(s.path);
            if (c == null) {
                differ(s.path + ": in the catalogue (line " + s.line + ") but not in the jar");
                continue;
            }
            for (String[] f : s.fields) {
                checkField(s, c, f);
            }
            for (String[] m : s.methods) {
                checkMethod(s, c, m);
            }
            Map<String, Method> declared = new TreeMap<>();
            for (Method m : c.getDeclaredMethods()) {
                if (Modifier.isNative(m.getModifiers())) {
                    declared.put(m.getName() + descriptor(m.getParameterTypes(), m.getReturnType()), m);
                }
            }
            for (String[] n : s.natives.values()) {
                String key = n[0] + n[1];
                if (declared.containsKey(key)) {
                    if (Modifier.isStatic(declared.get(key).getModifiers())) {
                        differ(s.path + ": native " + key + " (line " + n[3] + ") is static in the jar");
                    }
                    continue;
                }
                String other = null;
                for (Method m : c.getDeclaredMethods()) {
                    String k = m.getName() + descriptor(m.getParameterTypes(), m.getReturnType());
                    if (k.equals(key)) {
                        other = "declared but not native";
                    } else if (m.getName().equals(n[0]) && Modifier.isNative(m.getModifiers()) && other == null) {
                        other = "the jar has " + k;
                    }
                }
                differ(s.path + ": native " + key + " (line " + n[3] + ") "
                    + (other != null ? other : "not declared in the jar"));
            }
            for (String key : declared.keySet()) {
                if (!s.natives.containsKey(key)) {
                    differ(s.path + ": native " + key + " in the jar but not in the catalogue");
                }
            }
        }

        Class<?> wrapperBase = jarClasses.get("com/talvora/kwm22/KWMObject");
        for (Map.Entry<String, Class<?>> e : jarClasses.entrySet()) {
            if (sections.containsKey(e.getKey())) {
                continue;
            }
            Class<?> c = e.getValue();
            int natives = 0;
            for (Method m : c.getDeclaredMethods()) {
                if (Modifier.isNative(m.getModifiers())) {
                    natives++;
                }
            }
            if (natives > 0) {
                differ(e.getKey() + ": declares " + natives + " native(s) in the jar but has no catalogue section");
            } else if (wrapperBase != null && wrapperBase.isAssignableFrom(c)) {
                differ(e.getKey() + ": a wrapper class in the jar but has no catalogue section");
            }
        }
    }

    private void checkField(Section s, Class<?> c, String[] f) {
        String what = s.path + ": field " + f[0] + " " + f[1] + " (line " + f[3] + ")";
        for (Class<?> k = c; k != null; k = k.getSuperclass()) {
            Field field;
            try {
                field = k.getDeclaredField(f[0]);
            } catch (NoSuchFieldException e) {
                continue;
            }
            String sig = descriptor(field.getType());
            if (!sig.equals(f[1])) {
                differ(what + ": the jar's field is " + sig);
            } else if (Modifier.isStatic(field.getModifiers())) {
                differ(what + ": static in the jar");
            }
            return;
        }
        differ(what + ": no such field in the jar");
    }

    private void checkMethod(Section s, Class<?> c, String[] m) {
        String what = s.path + ": method " + m[0] + " " + m[1] + " (line " + m[3] + ")";
        if (m[0].equals("<init>")) {
            for (Constructor<?> k : c.getDeclaredConstructors()) {
                if (descriptor(k.getParameterTypes(), void.class).equals(m[1])) {
                    if (!Modifier.isPublic(k.getModifiers())) {
                        differ(what + ": the constructor is not public");
                    }
                    return;
                }
            }
            differ(what + ": no such constructor in the jar");
            return;
        }
        // The class, its superclasses and every interface they implement, nearest first.
        Deque<Class<?>> todo = new ArrayDeque<>();
        Set<Class<?>> seen = new HashSet<>();
        todo.add(c);
        while (!todo.isEmpty()) {
            Class<?> k = todo.poll();
            if (!seen.add(k)) {
                continue;
            }
            for (Method x : k.getDeclaredMethods()) {
                if (x.getName().equals(m[0])
                    && descriptor(x.getParameterTypes(), x.getReturnType()).equals(m[1])) {
                    if (Modifier.isStatic(x.getModifiers())) {
                        differ(what + ": static in the jar");
                    } else if (Modifier.isNative(x.getModifiers())) {
                        differ(what + ": native in the jar; list it as a native");
                    }
                    return;
                }
            }
            if (k.getSuperclass() != null) {
                todo.add(k.getSuperclass());
            }
            todo.addAll(List.of(k.getInterfaces()));
        }
        differ(what + ": no such method in the jar");
    }
}
