// The browser's Java: one VM per process, as a browser's Java plug-in ran one.
//
// The VM starts when a page first asks for Java (the module's first
// NPN_GetJavaEnv), from the library named in the browser's options, with the
// options' class path (the scripting package's jar). Every thread that asks
// for an environment is attached to it. The module sees the VM only through
// the JRI-shaped environment of platform/jri.h, which this part implements
// over JNI. A VM, once started, lives until the process ends: a JNI VM cannot
// be made twice in one process.
//
// Page scripts: a class implementing com.talvora.kwm22.PageScript, from a
// .java file (compiled here with javax.tools), a .class file (a class of the
// default package, named as its file) or a .jar (its manifest's Main-Class),
// loaded by a class loader of its own whose path is the script's place. Its
// start(KWMPlugin) runs on a script thread of the page, once per embed.
#pragma once

#include <string>
#include <vector>

namespace kwm::browser {

struct JavaOptions {
  // The VM library (libjvm.so); empty: the browser has no Java, and the
  // module's NPN_GetJavaEnv answers null.
  std::string vmLibrary;
  // The VM's class path: the scripting package's jar, and anything else.
  std::vector<std::string> classPath;
  // Extra VM options (-Xmx..., -Xcheck:jni).
  std::vector<std::string> vmOptions;
};

// The VM library the build found (FindJNI), or empty.
std::string defaultJavaVmLibrary();

// What became of a page's script.
enum class ScriptState {
  none,      // no script was run
  running,   // start() has not returned on every embed yet
  returned,  // start() returned on every embed
  failed,    // it did not compile or load, or start() threw
};

}  // namespace kwm::browser
