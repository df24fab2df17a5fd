// Writes the scripting glue from the class catalogue, at build time:
//
//   kwm-make-glue <catalogue.txt> <output directory> <bridge source>...
//
// The catalogue lists, in bind order, every class the module binds with the
// field and method ids it looks up and its native methods (format: README.md
// beside this directory's sources). Written into the output directory:
//   glue.h    the binding record of every class (global class reference and
//             ids, -1 while unbound) and the declarations of the native_
//             functions of the implemented classes;
//   glue.cpp  per class use_/unuse_/register_/unregister_; per native of an
//             implemented class its trampoline from the VM's calling form, its
//             registration entry "name" + "signature" and its Java_..._stub;
//             the class table in bind order and the list of exported natives.
// A native is implemented when one of the bridge sources named defines its
// native_ function (its export name followed by '('); the others get no glue
// at all, so nothing is ever exported or registered that has no
// implementation. Exit 1 with the line at fault for a malformed catalogue or a
// duplicate class or id, and when a source defines a native_ function the
// catalogue does not list.
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Id {
  bool field = false;
  std::string name;
  std::string signature;
};

struct Native {
  std::string name;
  std::string signature;
  std::string lock;
  bool implemented = false;
};

struct Class {
  std::string path;
  std::vector<Id> ids;
  std::vector<Native> natives;
  bool implemented = false;  // some native of the class is
};

[[noreturn]] void fail(const std::string& where, const std::string& why) {
  std::cerr << "kwm-make-glue: " << where << ": " << why << "\n";
  std::exit(1);
}

// The JRI way: '/' becomes '_', an underscore becomes _0005f.
std::string mangle(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '/')
      out += '_';
    else if (c == '_')
      out += "_0005f";
    else
      out += c;
  }
  return out;
}

// A C++ member name for an id: f_<name> or m_<name>, "<init>" as m_new.
std::string memberName(const Id& id) {
  std::string name = id.name == "<init>" ? "new" : id.name;
  return (id.field ? "f_" : "m_") + name;
}

bool validType(const std::string& sig, size_t& at) {
  if (at >= sig.size()) return false;
  char c = sig[at];
  if (c == 'Z' || c == 'B' || c == 'C' || c == 'S' || c == 'I' || c == 'J' || c == 'F' || c == 'D') {
    ++at;
    return true;
  }
  if (c == 'L') {
    size_t end = sig.find(';', at);
    if (end == std::string::npos || end == at + 1) return false;
    at = end + 1;
    return true;
  }
  if (c == '[') {
    ++at;
    return validType(sig, at);
  }
  return false;
}

// Argument types and result type of a method signature; false if malformed.
bool splitSignature(const std::string& sig, std::vector<std::string>& args, std::string& result) {
  if (sig.empty() || sig[0] != '(') return false;
  size_t at = 1;
  while (at < sig.size() && sig[at] != ')') {
    size_t start = at;
    if (!validType(sig, at)) return false;
    args.push_back(sig.substr(start, at - start));
  }
  if (at >= sig.size()) return false;
  ++at;
  if (at < sig.size() && sig[at] == 'V' && at + 1 == sig.size()) {
    result = "V";
    return true;
  }
  size_t start = at;
  if (!validType(sig, at) || at != sig.size()) return false;
  result = sig.substr(start);
  return true;
}

bool validFieldSignature(const std::string& sig) {
  size_t at = 0;
  return validType(sig, at) && at == sig.size();
}

// The module's C type of a JRI type. Only the types the catalogue's natives
// use are offered; long and double never cross the bridge.
std::string cType(const std::string& type, const std::string& where) {
  switch (type[0]) {
    case 'V':
      return "void";
    case 'Z':
      return "NPBool";
    case 'S':
      return "int16_t";
    case 'I':
      return "int32_t";
    case 'F':
      return "float";
    case 'L':
    case '[':
      return "jref";
    default:
      fail(where, "type " + type + " does not cross the bridge");
  }
}

// How a stub reads a slot of that type.
std::string slotRead(const std::string& type, int index) {
  std::string slot = "top[" + std::to_string(index) + "]";
  switch (type[0]) {
    case 'Z':
      return "static_cast<NPBool>(" + slot + " & 0xFF)";
    case 'S':
      return "static_cast<int16_t>(" + slot + " & 0xFFFF)";
    case 'I':
      return "static_cast<int32_t>(static_cast<uint32_t>(" + slot + "))";
    case 'F':
      return "slotFloat(" + slot + ")";
    default:
      return "reinterpret_cast<jref>(" + slot + ")";
  }
}

std::string slotWrite(const std::string& type, const std::string& value) {
  switch (type[0]) {
    case 'Z':
      return "static_cast<uintptr_t>(" + value + ")";
    case 'S':
    case 'I':
      return "static_cast<uintptr_t>(static_cast<uint32_t>(" + value + "))";
    case 'F':
      return "floatSlot(" + value + ")";
    default:
      return "reinterpret_cast<uintptr_t>(" + value + ")";
  }
}

std::vector<Class> readCatalogue(const std::string& path) {
  std::ifstream in(path);
  if (!in) fail(path, "cannot be read");
  std::vector<Class> classes;
  std::set<std::string> paths;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::string where = path + ":" + std::to_string(number);
    if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t'))
      line.pop_back();
    if (line.empty()) continue;
    std::vector<std::string> words;
    std::istringstream split(line);
    for (std::string word; split >> word;) words.push_back(word);
    const std::string& what = words[0];
    if (what == "class") {
      if (words.size() != 2) fail(where, "a class line is 'class <path>'");
      if (!paths.insert(words[1]).second) fail(where, "class " + words[1] + " is listed twice");
      classes.push_back(Class{words[1], {}, {}, false});
      continue;
    }
    if (classes.empty()) fail(where, "'" + what + "' before the first class line");
    Class& current = classes.back();
    if (what == "field" || what == "method") {
      if (words.size() != 3) fail(where, "a " + what + " line is '" + what + " <name> <signature>'");
      Id id{what == "field", words[1], words[2]};
      if (id.field ? !validFieldSignature(id.signature) : [&] {
            std::vector<std::string> a;
            std::string r;
            return splitSignature(id.signature, a, r);
          }() == false)
        fail(where, "malformed signature " + id.signature);
      for (const Id& other : current.ids)
        if (memberName(other) == memberName(id)) fail(where, what + " " + id.name + " is listed twice");
      current.ids.push_back(id);
    } else if (what == "native") {
      if (words.size() != 4) fail(where, "a native line is 'native <name> <signature> <lock>'");
      Native native{words[1], words[2], words[3], false};
      std::vector<std::string> args;
      std::string result;
      if (!splitSignature(native.signature, args, result))
        fail(where, "malformed signature " + native.signature);
      if (native.lock != "world" && native.lock != "none" && native.lock != "update" &&
          native.lock != "current")
        fail(where, "lock must be world, none, update or current, not " + native.lock);
      for (const Native& other : current.natives)
        if (other.name == native.name) fail(where, "native " + native.name + " is listed twice");
      current.natives.push_back(native);
    } else {
      fail(where, "unknown item '" + what + "'");
    }
  }
  if (classes.empty()) fail(path, "lists no class");
  return classes;
}

void writeHeader(const std::vector<Class>& classes, std::ostream& out) {
  out << "// Generated by kwm-make-glue from the class catalogue; do not edit.\n"
         "#pragma once\n\n#include <cstddef>\n#include <cstdint>\n\n#include \"platform/jri.h\"\n\n"
         "namespace kwm::bridge::glue {\n\n";
  for (const Class& c : classes) {
    const std::string m = mangle(c.path);
    out << "// " << c.path << "\nstruct Binding_" << m << " {\n  JRIGlobalRef clazz = nullptr;\n";
    for (const Id& id : c.ids)
      out << "  " << (id.field ? "JRIFieldID " : "JRIMethodID ") << memberName(id) << " = JRI_NO_ID;  // "
          << id.name << " " << id.signature << "\n";
    out << "};\nextern Binding_" << m << " binding_" << m << ";\n\n";
  }
  out << "// A class of the catalogue, in bind order.\nstruct ClassEntry {\n  const char* path;\n"
         "  jref (*use)(JRIEnv*);\n  void (*unuse)(JRIEnv*);\n  jref (*registerNatives)(JRIEnv*);\n"
         "  void (*unregisterNatives)(JRIEnv*);\n  // Null while unbound.\n  JRIGlobalRef* clazz;\n"
         "  // The \"()V\" constructor's id, for classes that have one in the catalogue.\n"
         "  JRIMethodID* init;\n};\n"
         "extern const ClassEntry kClasses[];\nextern const size_t kClassCount;\n\n"
         "// A native the module implements and exports.\nstruct NativeEntry {\n  const char* classPath;\n"
         "  const char* name;\n  const char* signature;\n  const char* lock;\n  const char* exportName;\n};\n"
         "extern const NativeEntry kNatives[];\nextern const size_t kNativeCount;\n\n"
         "}  // namespace kwm::bridge::glue\n\n";
  out << "// The implementations, one per native of the implemented classes.\nextern \"C\" {\n";
  for (const Class& c : classes) {
    if (!c.implemented) continue;
    for (const Native& n : c.natives) {
      if (!n.implemented) continue;
      std::vector<std::string> args;
      std::string result;
      splitSignature(n.signature, args, result);
      const std::string where = c.path + "." + n.name;
      out << "__attribute__((visibility(\"default\"))) " << cType(result, where) << " native_"
          << mangle(c.path) << "_" << mangle(n.name) << "(JRIEnv* env, jref self";
      for (size_t i = 0; i < args.size(); ++i) out << ", " << cType(args[i], where) << " a" << i;
      out << ");\n";
    }
  }
  out << "}\n";
}

void writeSource(const std::vector<Class>& classes, std::ostream& out) {
  out << "// Generated by kwm-make-glue from the class catalogue; do not edit.\n"
         "#include \"glue.h\"\n\n#include <cstring>\n\n#include \"bridge/binding.h\"\n\n"
         "#define KWM_GLUE_EXPORT extern \"C\" __attribute__((visibility(\"default\")))\n\n"
         "namespace {\n\n"
         "float slotFloat(uintptr_t slot) {\n  uint32_t bits = static_cast<uint32_t>(slot);\n  float value;\n"
         "  std::memcpy(&value, &bits, sizeof value);\n  return value;\n}\n\n"
         "uintptr_t floatSlot(float value) {\n  uint32_t bits;\n  std::memcpy(&bits, &value, sizeof bits);\n"
         "  return bits;\n}\n\n}  // namespace\n\n"
         "namespace kwm::bridge::glue {\n";
  for (const Class& c : classes) {
    const std::string m = mangle(c.path);
    out << "\nBinding_" << m << " binding_" << m << ";\n";
  }
  out << "\n}  // namespace kwm::bridge::glue\n\nusing namespace kwm::bridge::glue;\n";

  for (const Class& c : classes) {
    const std::string m = mangle(c.path);
    const std::string b = "binding_" + m;
    out << "\n// ---- " << c.path << " ----\n\nnamespace {\n\nconst kwm::bridge::IdSpec kIds_" << m
        << "[] = {\n";
    for (const Id& id : c.ids)
      out << "    {" << (id.field ? "true" : "false") << ", \"" << id.name << "\", \"" << id.signature
          << "\", &" << b << "." << memberName(id) << "},\n";
    if (c.ids.empty()) out << "    {false, nullptr, nullptr, nullptr},\n";
    out << "};\n";
    if (c.implemented) {
      for (const Native& n : c.natives) {
        if (!n.implemented) continue;
        std::vector<std::string> args;
        std::string result;
        splitSignature(n.signature, args, result);
        const std::string where = c.path + "." + n.name;
        const std::string impl = "native_" + m + "_" + mangle(n.name);
        out << "\n" << cType(result, where) << " jni_" << m << "_" << mangle(n.name) << "(void*, jref self";
        for (size_t i = 0; i < args.size(); ++i) out << ", " << cType(args[i], where) << " a" << i;
        out << ") {\n  " << (result == "V" ? "" : "return ") << impl << "(kwm::bridge::callingEnv(), self";
        for (size_t i = 0; i < args.size(); ++i) out << ", a" << i;
        out << ");\n}\n";
      }
      size_t registered = 0;
      out << "\nconst JRINativeMethod kNatives_" << m << "[] = {\n";
      for (const Native& n : c.natives)
        if (n.implemented && ++registered)
          out << "    {\"" << n.name << "\", \"" << n.signature << "\", reinterpret_cast<void*>(&jni_" << m
              << "_" << mangle(n.name) << ")},\n";
      out << "};\nconstexpr int32_t kNativeCount_" << m << " = " << registered << ";\n";
    } else {
      out << "\nconst JRINativeMethod* const kNatives_" << m << " = nullptr;\nconstexpr int32_t kNativeCount_"
          << m << " = 0;\n";
    }
    out << "constexpr size_t kIdCount_" << m << " = " << c.ids.size() << ";\n\n}  // namespace\n\n";
    out << "KWM_GLUE_EXPORT jref use_" << m << "(JRIEnv* env) {\n  return kwm::bridge::useClass(env, \""
        << c.path << "\", " << b << ".clazz, kIds_" << m << ", kIdCount_" << m << ");\n}\n\n";
    out << "KWM_GLUE_EXPORT void unuse_" << m << "(JRIEnv* env) {\n  if (!" << b
        << ".clazz) return;\n  JRIGlobalRef clazz = " << b << ".clazz;\n  " << b << " = {};\n"
        << "  if (env) env->functions->disposeGlobalRef(env, clazz);\n}\n\n";
    out << "KWM_GLUE_EXPORT jref register_" << m << "(JRIEnv* env) {\n"
        << "  if (!kwm::bridge::registerClassNatives(env, \"" << c.path << "\", kNatives_" << m
        << ", kNativeCount_" << m << ")) return nullptr;\n  return use_" << m << "(env);\n}\n\n";
    out << "KWM_GLUE_EXPORT void unregister_" << m
        << "(JRIEnv* env) {\n  kwm::bridge::unregisterClassNatives(env, " << b << ".clazz, kNativeCount_" << m
        << ");\n  unuse_" << m << "(env);\n}\n";
    if (c.implemented) {
      for (const Native& n : c.natives) {
        if (!n.implemented) continue;
        std::vector<std::string> args;
        std::string result;
        splitSignature(n.signature, args, result);
        const std::string impl = "native_" + m + "_" + mangle(n.name);
        out << "\n// The JRI stack form: the object and each argument in a slot of its own.\n"
            << "KWM_GLUE_EXPORT uintptr_t* Java_" << m << "_" << mangle(n.name)
            << "_stub(JRIEnv* env, uintptr_t* top) {\n  ";
        std::string call = impl + "(env, reinterpret_cast<jref>(top[0])";
        for (size_t i = 0; i < args.size(); ++i) call += ", " + slotRead(args[i], static_cast<int>(i) + 1);
        call += ")";
        if (result == "V") {
          out << call << ";\n  return top;\n}\n";
        } else {
          out << "top[0] = " << slotWrite(result, call) << ";\n  return top + 1;\n}\n";
        }
      }
    }
  }

  out << "\nnamespace kwm::bridge::glue {\n\nconst ClassEntry kClasses[] = {\n";
  for (const Class& c : classes) {
    const std::string m = mangle(c.path);
    out << "    {\"" << c.path << "\", &use_" << m << ", &unuse_" << m << ", &register_" << m
        << ", &unregister_" << m << ", &binding_" << m << ".clazz, ";
    bool init = false;
    for (const Id& id : c.ids) init = init || (!id.field && id.name == "<init>" && id.signature == "()V");
    out << (init ? "&binding_" + m + ".m_new" : std::string("nullptr")) << "},\n";
  }
  out << "};\nconst size_t kClassCount = " << classes.size() << ";\n\nconst NativeEntry kNatives[] = {\n";
  size_t count = 0;
  for (const Class& c : classes) {
    for (const Native& n : c.natives) {
      if (!n.implemented) continue;
      out << "    {\"" << c.path << "\", \"" << n.name << "\", \"" << n.signature << "\", \"" << n.lock
          << "\", \"native_" << mangle(c.path) << "_" << mangle(n.name) << "\"},\n";
      ++count;
    }
  }
  if (count == 0) out << "    {nullptr, nullptr, nullptr, nullptr, nullptr},\n";
  out << "};\nconst size_t kNativeCount = " << count << ";\n\n}  // namespace kwm::bridge::glue\n";
}

// Writes only when the text changed, so that an unchanged catalogue rebuilds nothing.
void writeFile(const std::string& path, const std::string& text) {
  {
    std::ifstream old(path, std::ios::binary);
    if (old) {
      std::stringstream had;
      had << old.rdbuf();
      if (had.str() == text) return;
    }
  }
  std::ofstream file(path, std::ios::binary);
  file << text;
  if (!file) fail(path, "cannot be written");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: kwm-make-glue <catalogue.txt> <output directory> <implemented class>...\n";
    return 1;
  }
  std::vector<Class> classes = readCatalogue(argv[1]);
  std::map<std::string, Native*> byExport;
  std::map<std::string, Class*> classOf;
  for (Class& c : classes)
    for (Native& n : c.natives) {
      const std::string name = "native_" + mangle(c.path) + "_" + mangle(n.name);
      byExport[name] = &n;
      classOf[name] = &c;
    }
  for (int i = 3; i < argc; ++i) {
    std::ifstream in(argv[i]);
    if (!in) fail(argv[i], "cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    const std::string source = text.str();
    for (size_t at = source.find("native_"); at != std::string::npos; at = source.find("native_", at + 1)) {
      if (at > 0 && (std::isalnum(static_cast<unsigned char>(source[at - 1])) || source[at - 1] == '_'))
        continue;
      size_t end = at;
      while (end < source.size() &&
             (std::isalnum(static_cast<unsigned char>(source[end])) || source[end] == '_'))
        ++end;
      size_t paren = end;
      while (paren < source.size() && source[paren] == ' ') ++paren;
      if (paren >= source.size() || source[paren] != '(') continue;
      const std::string name = source.substr(at, end - at);
      auto it = byExport.find(name);
      if (it == byExport.end()) {
        if (name.rfind("native_com_", 0) == 0 || name.rfind("native_netscape_", 0) == 0)
          fail(argv[i], name + " is not a native of the catalogue");
        continue;
      }
      it->second->implemented = true;
      classOf[name]->implemented = true;
    }
  }
  std::ostringstream header;
  writeHeader(classes, header);
  std::ostringstream source;
  writeSource(classes, source);
  const std::string dir = argv[2];
  writeFile(dir + "/glue.h", header.str());
  writeFile(dir + "/glue.cpp", source.str());
  return 0;
}
