// Binding the scripting classes to the VM, and what every native shares.
//
// The generated glue (glue.h, made from the class catalogue) holds one binding
// record per class and the use_/unuse_/register_/unregister_ functions; they
// do their work through the helpers here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/jri.h"

namespace kwm::bridge {

// One id a class's binding record holds.
struct IdSpec {
  bool field;
  const char* name;
  const char* signature;
  int32_t* out;
};

// The environment of the calling thread, as the browser hands it out; null
// without Java.
JRIEnv* callingEnv();

// use_: the class (a reference for this call) if bound; otherwise looks it up,
// fills every id (-1 for one the class lacks) and keeps a global reference. A
// missing class posts java/lang/ClassNotFoundException with its path and
// answers null, leaving it unbound.
jref useClass(JRIEnv* env, const char* path, JRIGlobalRef& clazz, const IdSpec* ids, size_t count);
// register_'s first half: hands the natives to the VM. False (with the
// ClassNotFoundException posted) for a missing class.
bool registerClassNatives(JRIEnv* env, const char* path, const JRINativeMethod* natives, int32_t count);
// unregister_'s first half, for a bound class with natives.
void unregisterClassNatives(JRIEnv* env, JRIGlobalRef clazz, int32_t count);

// Posts an exception of that class path with a UTF-8 message.
void postException(JRIEnv* env, const char* exceptionClass, const char* message);

// The module start: binds every class of the catalogue in its order (a
// missing one posts its ClassNotFoundException and the rest still bind),
// installs the disposer of wrapper references, and answers the global
// reference of com/talvora/kwm22/KWMPlugin (null when that class is missing).
// Null without an environment. On the UI thread.
JRIGlobalRef bindClasses(JRIEnv* env);
// The module end: unbinds every class in the same order. On the UI thread.
void unbindClasses(JRIEnv* env);

}  // namespace kwm::bridge
