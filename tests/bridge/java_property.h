// The Java VM's system properties, read and set from the test: page scripts
// and their listeners write what they heard into a property, and a test tells
// the next script what to do through one. The VM is the one the browser
// stand-in started in this process (loaded globally, so its JNI entry point
// is found by name); the calling thread is attached to it if it is not yet.
#pragma once

#include <dlfcn.h>
#include <jni.h>

#include <string>

namespace kwm::bridge_test {

inline JNIEnv* testJni() {
  using GetVms = jint (*)(JavaVM**, jsize, jsize*);
  auto get = reinterpret_cast<GetVms>(dlsym(RTLD_DEFAULT, "JNI_GetCreatedJavaVMs"));
  JavaVM* vm = nullptr;
  jsize count = 0;
  if (!get || get(&vm, 1, &count) != JNI_OK || count < 1 || !vm) return nullptr;
  JNIEnv* env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_8) == JNI_OK) return env;
  if (vm->AttachCurrentThreadAsDaemon(reinterpret_cast<void**>(&env), nullptr) != JNI_OK) return nullptr;
  return env;
}

// System.getProperty(name); empty when unset or without a VM.
inline std::string javaProperty(const std::string& name) {
  JNIEnv* env = testJni();
  if (!env || env->PushLocalFrame(8) != JNI_OK) return {};
  std::string value;
  jclass system = env->FindClass("java/lang/System");
  jmethodID get = env->GetStaticMethodID(system, "getProperty", "(Ljava/lang/String;)Ljava/lang/String;");
  auto text = static_cast<jstring>(env->CallStaticObjectMethod(system, get, env->NewStringUTF(name.c_str())));
  if (text && !env->ExceptionCheck()) {
    const char* chars = env->GetStringUTFChars(text, nullptr);
    value = chars ? chars : "";
    if (chars) env->ReleaseStringUTFChars(text, chars);
  }
  env->ExceptionClear();
  env->PopLocalFrame(nullptr);
  return value;
}

inline void setJavaProperty(const std::string& name, const std::string& value) {
  JNIEnv* env = testJni();
  if (!env || env->PushLocalFrame(8) != JNI_OK) return;
  jclass system = env->FindClass("java/lang/System");
  jmethodID set = env->GetStaticMethodID(system, "setProperty",
                                         "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;");
  env->CallStaticObjectMethod(system, set, env->NewStringUTF(name.c_str()), env->NewStringUTF(value.c_str()));
  env->ExceptionClear();
  env->PopLocalFrame(nullptr);
}

}  // namespace kwm::bridge_test
