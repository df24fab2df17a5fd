/* The Java runtime interface as the module sees it: one environment per
 * thread, with exactly the operations the scripting bridge uses.
 *
 * Our own definitions. A browser that offers Java hands the module an
 * environment (NPN_GetJavaEnv) for the calling thread; the browser stand-in
 * implements it over a real Java VM. References:
 *  - jref: a reference valid during the current call on this thread;
 *  - JRIGlobalRef: a reference that stays valid on any thread until disposed.
 * Method and field ids are small integers the environment hands out; -1 is
 * never a valid id (binding records hold -1 while unbound).
 *
 * Failures: an operation that cannot be done (no such class, method or field,
 * a pending exception in the callee) answers null, -1, 0 or false, and the
 * lookups leave no exception pending. A Java exception thrown by a called
 * method stays pending until exceptionClear; natives returning to Java leave
 * it pending on purpose, which is how they report bad calls. */
#ifndef KWM_PLATFORM_JRI_H
#define KWM_PLATFORM_JRI_H

#include <stdint.h>

#include "platform/npapi.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t JRIMethodID;
typedef int32_t JRIFieldID;
#define JRI_NO_ID (-1)

/* One argument of a call, as its signature says. */
typedef union JRIValue {
  uint8_t z;
  int16_t s;
  int32_t i;
  float f;
  jref l;
} JRIValue;

/* A native method for registration: "name" and "signature" as the class
 * declares them, and the function in the VM's own calling form. */
typedef struct JRINativeMethod {
  const char* name;
  const char* signature;
  void* function;
} JRINativeMethod;

typedef struct JRIEnvInterface {
  /* Classes and references. findClass takes a path with '/' separators. */
  jref (*findClass)(JRIEnv* env, const char* path);
  JRIGlobalRef (*newGlobalRef)(JRIEnv* env, jref ref);
  void (*disposeGlobalRef)(JRIEnv* env, JRIGlobalRef ref);
  jref (*getGlobalRef)(JRIEnv* env, JRIGlobalRef ref);
  /* True when both refer to the same object (two nulls are the same). */
  NPBool (*isSameObject)(JRIEnv* env, jref a, jref b);
  /* True when obj is an instance of clazz (a null obj is not). */
  NPBool (*isInstanceOf)(JRIEnv* env, jref obj, jref clazz);

  /* Ids of instance methods and fields; -1 when the class has none. */
  JRIMethodID (*getMethodID)(JRIEnv* env, jref clazz, const char* name, const char* signature);
  JRIFieldID (*getFieldID)(JRIEnv* env, jref clazz, const char* name, const char* signature);

  /* Calls of instance methods, by result type; args as many as the
   * signature has (null for none). */
  void (*callVoidMethod)(JRIEnv* env, jref obj, JRIMethodID method, const JRIValue* args);
  int32_t (*callIntMethod)(JRIEnv* env, jref obj, JRIMethodID method, const JRIValue* args);
  float (*callFloatMethod)(JRIEnv* env, jref obj, JRIMethodID method, const JRIValue* args);
  jref (*callObjectMethod)(JRIEnv* env, jref obj, JRIMethodID method, const JRIValue* args);
  /* A new object of clazz through its constructor (a method id of "<init>"). */
  jref (*newObject)(JRIEnv* env, jref clazz, JRIMethodID constructor, const JRIValue* args);

  /* Instance fields. */
  int32_t (*getIntField)(JRIEnv* env, jref obj, JRIFieldID field);
  void (*setIntField)(JRIEnv* env, jref obj, JRIFieldID field, int32_t value);
  float (*getFloatField)(JRIEnv* env, jref obj, JRIFieldID field);
  void (*setFloatField)(JRIEnv* env, jref obj, JRIFieldID field, float value);
  jref (*getObjectField)(JRIEnv* env, jref obj, JRIFieldID field);
  void (*setObjectField)(JRIEnv* env, jref obj, JRIFieldID field, jref value);

  /* Strings as UTF-16 code units with an explicit length. getStringChars
   * copies at most `capacity` units from the start and answers the string's
   * full length (0 for a null string). */
  jref (*newString)(JRIEnv* env, const uint16_t* units, int32_t length);
  int32_t (*getStringLength)(JRIEnv* env, jref string);
  int32_t (*getStringChars)(JRIEnv* env, jref string, uint16_t* out, int32_t capacity);

  /* Exceptions: post one of clazz with a UTF-8 message; ask whether one is
   * pending; clear it. */
  void (*throwNew)(JRIEnv* env, jref clazz, const char* message);
  NPBool (*exceptionCheck)(JRIEnv* env);
  void (*exceptionClear)(JRIEnv* env);

  /* Native methods of a class. */
  NPBool (*registerNatives)(JRIEnv* env, jref clazz, const JRINativeMethod* methods, int32_t count);
  NPBool (*unregisterNatives)(JRIEnv* env, jref clazz);

  /* The browser's instance record behind a plug-in object's peer value (what
   * Plugin.getPeer answers): the NPP of a live embed, or null for a value the
   * browser did not hand out or whose embed has gone. It touches no Java
   * state, so any thread may call it with any thread's environment; the
   * answer stays true on the browser's UI thread until that thread next
   * destroys an embed. */
  NPP (*instanceForPeer)(JRIEnv* env, int32_t peer);

  /* Local references made between a push and its pop are freed by the pop
   * (a thread that calls Java outside any native call, as the window thread
   * does for listeners, would otherwise keep every one it makes). The push
   * answers false when no frame could be made, and then no pop is due. */
  NPBool (*pushLocalFrame)(JRIEnv* env, int32_t capacity);
  void (*popLocalFrame)(JRIEnv* env);
  /* Prints the pending exception with its stack where the VM prints an
   * uncaught one (the script's console), then clears it; nothing when none
   * is pending. */
  void (*exceptionDescribe)(JRIEnv* env);
} JRIEnvInterface;

struct JRIEnv {
  const JRIEnvInterface* functions;
};

#ifdef __cplusplus
}
#endif

#endif /* KWM_PLATFORM_JRI_H */
