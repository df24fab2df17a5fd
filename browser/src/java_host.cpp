#include "internal/java_host.h"

#include <dlfcn.h>
#include <jni.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <unordered_map>
#include <vector>

namespace kwm::browser {

std::string defaultJavaVmLibrary() {
#ifdef KWM_JVM_LIBRARY
  return KWM_JVM_LIBRARY;
#else
  return {};
#endif
}

namespace {

static_assert(sizeof(JRIValue) == sizeof(jvalue), "a JRIValue passes as a jvalue");

// The environment of one thread: the JRI table and the thread's JNIEnv.
struct ThreadEnv {
  JRIEnv jri;
  JNIEnv* jni;
};

JNIEnv* jniOf(JRIEnv* env) { return reinterpret_cast<ThreadEnv*>(env)->jni; }

// Method and field ids, handed out as indexes. Ids are never freed: a
// module binds a fixed set of them each time it is initialised.
struct IdTable {
  std::mutex mutex;
  std::vector<jmethodID> methods;
  std::vector<jfieldID> fields;
  std::map<jmethodID, int32_t> methodIndex;
  std::map<jfieldID, int32_t> fieldIndex;

  int32_t add(jmethodID id) {
    std::lock_guard lock(mutex);
    auto [it, added] = methodIndex.emplace(id, static_cast<int32_t>(methods.size()));
    if (added) methods.push_back(id);
    return it->second;
  }
  int32_t add(jfieldID id) {
    std::lock_guard lock(mutex);
    auto [it, added] = fieldIndex.emplace(id, static_cast<int32_t>(fields.size()));
    if (added) fields.push_back(id);
    return it->second;
  }
  jmethodID method(int32_t index) {
    std::lock_guard lock(mutex);
    return index >= 0 && static_cast<size_t>(index) < methods.size() ? methods[static_cast<size_t>(index)]
                                                                     : nullptr;
  }
  jfieldID field(int32_t index) {
    std::lock_guard lock(mutex);
    return index >= 0 && static_cast<size_t>(index) < fields.size() ? fields[static_cast<size_t>(index)]
                                                                    : nullptr;
  }
};

IdTable& ids() {
  static IdTable* table = new IdTable;
  return *table;
}

// Lookups made while an exception is pending (a native posts one and the
// binding goes on with the next class) keep that exception: it is set aside
// for the lookup and thrown again after it, and the lookup's own failure is
// cleared.
class PendingAside {
 public:
  explicit PendingAside(JNIEnv* jni) : jni_(jni) {
    if (jni_->ExceptionCheck()) {
      pending_ = jni_->ExceptionOccurred();
      jni_->ExceptionClear();
    }
  }
  ~PendingAside() {
    if (jni_->ExceptionCheck()) jni_->ExceptionClear();
    if (pending_) {
      jni_->Throw(pending_);
      jni_->DeleteLocalRef(pending_);
    }
  }
  PendingAside(const PendingAside&) = delete;
  PendingAside& operator=(const PendingAside&) = delete;

 private:
  JNIEnv* jni_;
  jthrowable pending_ = nullptr;
};

jref findClass(JRIEnv* env, const char* path) {
  JNIEnv* jni = jniOf(env);
  PendingAside aside(jni);
  return jni->FindClass(path);
}

JRIGlobalRef newGlobalRef(JRIEnv* env, jref ref) {
  return ref ? jniOf(env)->NewGlobalRef(static_cast<jobject>(ref)) : nullptr;
}

void disposeGlobalRef(JRIEnv* env, JRIGlobalRef ref) {
  if (ref) jniOf(env)->DeleteGlobalRef(static_cast<jobject>(ref));
}

jref getGlobalRef(JRIEnv* env, JRIGlobalRef ref) {
  return ref ? jniOf(env)->NewLocalRef(static_cast<jobject>(ref)) : nullptr;
}

NPBool isSameObject(JRIEnv* env, jref a, jref b) {
  return jniOf(env)->IsSameObject(static_cast<jobject>(a), static_cast<jobject>(b)) ? 1 : 0;
}

NPBool isInstanceOf(JRIEnv* env, jref obj, jref clazz) {
  if (!obj || !clazz) return 0;
  return jniOf(env)->IsInstanceOf(static_cast<jobject>(obj), static_cast<jclass>(clazz)) ? 1 : 0;
}

JRIMethodID getMethodID(JRIEnv* env, jref clazz, const char* name, const char* signature) {
  if (!clazz) return JRI_NO_ID;
  JNIEnv* jni = jniOf(env);
  PendingAside aside(jni);
  jmethodID id = jni->GetMethodID(static_cast<jclass>(clazz), name, signature);
  return id ? ids().add(id) : JRI_NO_ID;
}

JRIFieldID getFieldID(JRIEnv* env, jref clazz, const char* name, const char* signature) {
  if (!clazz) return JRI_NO_ID;
  JNIEnv* jni = jniOf(env);
  PendingAside aside(jni);
  jfieldID id = jni->GetFieldID(static_cast<jclass>(clazz), name, signature);
  return id ? ids().add(id) : JRI_NO_ID;
}

const jvalue* jvalues(const JRIValue* args) { return reinterpret_cast<const jvalue*>(args); }

// Calls refuse a null object, an unknown id or a pending exception, as the
// VM would crash on the first two and must not be entered with the third.
bool callable(JNIEnv* jni, jref obj, jmethodID id) { return obj && id && !jni->ExceptionCheck(); }

void callVoidMethod(JRIEnv* env, jref obj, JRIMethodID method, const JRIValue* args) {
  JNIEnv* jni = jniOf(env);
  jmethodID id = ids().method(method);
  if (callable(jni, obj, id)) jni->CallVoidMethodA(static_cast<jobject>(obj), id, jvalues(args));
}

int32_t callIntMethod(JRIEnv* env, jref obj, JRIMethodID method, const JRIValue* args) {
  JNIEnv* jni = jniOf(env);
  jmethodID id = ids().method(method);
  return callable(jni, obj, id) ? jni->CallIntMethodA(static_cast<jobject>(obj), id, jvalues(args)) : 0;
}

float callFloatMethod(JRIEnv* env, jref obj, JRIMethodID method, const JRIValue* args) {
  JNIEnv* jni = jniOf(env);
  jmethodID id = ids().method(method);
  return callable(jni, obj, id) ? jni->CallFloatMethodA(static_cast<jobject>(obj), id, jvalues(args)) : 0.0f;
}

jref callObjectMethod(JRIEnv* env, jref obj, JRIMethodID method, const JRIValue* args) {
  JNIEnv* jni = jniOf(env);
  jmethodID id = ids().method(method);
  return callable(jni, obj, id) ? jni->CallObjectMethodA(static_cast<jobject>(obj), id, jvalues(args))
                                : nullptr;
}

jref newObject(JRIEnv* env, jref clazz, JRIMethodID constructor, const JRIValue* args) {
  JNIEnv* jni = jniOf(env);
  jmethodID id = ids().method(constructor);
  if (!callable(jni, clazz, id)) return nullptr;
  jobject made = jni->NewObjectA(static_cast<jclass>(clazz), id, jvalues(args));
  return jni->ExceptionCheck() ? nullptr : made;
}

int32_t getIntField(JRIEnv* env, jref obj, JRIFieldID field) {
  jfieldID id = ids().field(field);
  return obj && id ? jniOf(env)->GetIntField(static_cast<jobject>(obj), id) : 0;
}

void setIntField(JRIEnv* env, jref obj, JRIFieldID field, int32_t value) {
  jfieldID id = ids().field(field);
  if (obj && id) jniOf(env)->SetIntField(static_cast<jobject>(obj), id, value);
}

float getFloatField(JRIEnv* env, jref obj, JRIFieldID field) {
  jfieldID id = ids().field(field);
  return obj && id ? jniOf(env)->GetFloatField(static_cast<jobject>(obj), id) : 0.0f;
}

void setFloatField(JRIEnv* env, jref obj, JRIFieldID field, float value) {
  jfieldID id = ids().field(field);
  if (obj && id) jniOf(env)->SetFloatField(static_cast<jobject>(obj), id, value);
}

jref getObjectField(JRIEnv* env, jref obj, JRIFieldID field) {
  jfieldID id = ids().field(field);
  return obj && id ? jniOf(env)->GetObjectField(static_cast<jobject>(obj), id) : nullptr;
}

void setObjectField(JRIEnv* env, jref obj, JRIFieldID field, jref value) {
  jfieldID id = ids().field(field);
  if (obj && id) jniOf(env)->SetObjectField(static_cast<jobject>(obj), id, static_cast<jobject>(value));
}

jref newString(JRIEnv* env, const uint16_t* units, int32_t length) {
  if (length < 0 || (length > 0 && !units)) return nullptr;
  return jniOf(env)->NewString(reinterpret_cast<const jchar*>(units), length);
}

int32_t getStringLength(JRIEnv* env, jref string) {
  return string ? jniOf(env)->GetStringLength(static_cast<jstring>(string)) : 0;
}

int32_t getStringChars(JRIEnv* env, jref string, uint16_t* out, int32_t capacity) {
  if (!string) return 0;
  JNIEnv* jni = jniOf(env);
  const jsize length = jni->GetStringLength(static_cast<jstring>(string));
  const jsize copy = capacity < length ? capacity : length;
  if (copy > 0 && out)
    jni->GetStringRegion(static_cast<jstring>(string), 0, copy, reinterpret_cast<jchar*>(out));
  return length;
}

// The first exception posted stays: a native returns at its first failed check.
void throwNew(JRIEnv* env, jref clazz, const char* message) {
  JNIEnv* jni = jniOf(env);
  if (!clazz || jni->ExceptionCheck()) return;
  jni->ThrowNew(static_cast<jclass>(clazz), message);
}

NPBool exceptionCheck(JRIEnv* env) { return jniOf(env)->ExceptionCheck() ? 1 : 0; }

void exceptionClear(JRIEnv* env) { jniOf(env)->ExceptionClear(); }

NPBool registerNatives(JRIEnv* env, jref clazz, const JRINativeMethod* methods, int32_t count) {
  if (!clazz || count <= 0) return 0;
  std::vector<JNINativeMethod> table(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    table[static_cast<size_t>(i)].name = const_cast<char*>(methods[i].name);
    table[static_cast<size_t>(i)].signature = const_cast<char*>(methods[i].signature);
    table[static_cast<size_t>(i)].fnPtr = methods[i].function;
  }
  JNIEnv* jni = jniOf(env);
  PendingAside aside(jni);
  return jni->RegisterNatives(static_cast<jclass>(clazz), table.data(), count) == JNI_OK ? 1 : 0;
}

NPBool unregisterNatives(JRIEnv* env, jref clazz) {
  if (!clazz) return 0;
  JNIEnv* jni = jniOf(env);
  PendingAside aside(jni);
  return jni->UnregisterNatives(static_cast<jclass>(clazz)) == JNI_OK ? 1 : 0;
}

NPP instanceForPeer(JRIEnv*, int32_t peer) {
  JavaHost* host = JavaHost::running();
  return host ? host->instanceForPeer(peer) : nullptr;
}

NPBool pushLocalFrame(JRIEnv* env, int32_t capacity) {
  JNIEnv* jni = jniOf(env);
  PendingAside aside(jni);
  return jni->PushLocalFrame(capacity > 0 ? capacity : 16) == JNI_OK ? 1 : 0;
}

void popLocalFrame(JRIEnv* env) { jniOf(env)->PopLocalFrame(nullptr); }

void exceptionDescribe(JRIEnv* env) {
  JNIEnv* jni = jniOf(env);
  if (!jni->ExceptionCheck()) return;
  jni->ExceptionDescribe();
  jni->ExceptionClear();
}

const JRIEnvInterface kInterface = {
    &findClass,         &newGlobalRef,      &disposeGlobalRef, &getGlobalRef,   &isSameObject,
    &isInstanceOf,      &getMethodID,       &getFieldID,       &callVoidMethod, &callIntMethod,
    &callFloatMethod,   &callObjectMethod,  &newObject,        &getIntField,    &setIntField,
    &getFloatField,     &setFloatField,     &getObjectField,   &setObjectField, &newString,
    &getStringLength,   &getStringChars,    &throwNew,         &exceptionCheck, &exceptionClear,
    &registerNatives,   &unregisterNatives, &instanceForPeer,  &pushLocalFrame, &popLocalFrame,
    &exceptionDescribe,
};

std::atomic<JavaVM*> gVm{nullptr};

// The calling thread's environment; detaches a thread this part attached
// when it ends.
struct ThreadAttachment {
  ThreadEnv env{{&kInterface}, nullptr};
  bool attachedHere = false;
  ~ThreadAttachment() {
    if (JavaVM* vm = gVm.load(std::memory_order_acquire); attachedHere && vm) vm->DetachCurrentThread();
  }
};

thread_local ThreadAttachment tAttachment;

// The text of a throwable (its toString()), clearing it.
std::string describeAndClear(JNIEnv* jni) {
  jthrowable thrown = jni->ExceptionOccurred();
  if (!thrown) return {};
  jni->ExceptionClear();
  std::string text = "an exception";
  jclass object = jni->FindClass("java/lang/Object");
  jmethodID toString = object ? jni->GetMethodID(object, "toString", "()Ljava/lang/String;") : nullptr;
  if (toString) {
    auto str = static_cast<jstring>(jni->CallObjectMethod(thrown, toString));
    if (str && !jni->ExceptionCheck()) {
      const char* utf = jni->GetStringUTFChars(str, nullptr);
      if (utf) {
        text = utf;
        jni->ReleaseStringUTFChars(str, utf);
      }
    }
  }
  // Printed as the VM prints an uncaught one, with its stack.
  jni->Throw(thrown);
  jni->ExceptionDescribe();
  jni->ExceptionClear();
  return text;
}

jstring utf(JNIEnv* jni, const std::string& text) { return jni->NewStringUTF(text.c_str()); }

}  // namespace

struct JavaHost::State {
  std::mutex peerMutex;
  std::unordered_map<int32_t, NPP> peers;
  int32_t nextPeer = 1;
};

JavaHost* JavaHost::running() {
  // Never destroyed, as the VM is never destroyed.
  static JavaHost* host = [] {
    auto* made = new JavaHost;
    made->state_ = new State;
    return made;
  }();
  return gVm.load(std::memory_order_acquire) ? host : nullptr;
}

JavaHost* JavaHost::start(const JavaOptions& options, std::string* error) {
  static std::mutex startMutex;
  std::lock_guard lock(startMutex);
  if (JavaHost* host = running()) return host;
  if (options.vmLibrary.empty()) {
    if (error) *error = "the browser has no Java";
    return nullptr;
  }
  // Kept loaded for the process's life, as the VM is.
  void* library = dlopen(options.vmLibrary.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (!library) {
    if (error) *error = "cannot load the Java VM " + options.vmLibrary + ": " + dlerror();
    return nullptr;
  }
  using CreateVm = jint (*)(JavaVM**, void**, void*);
  auto create = reinterpret_cast<CreateVm>(dlsym(library, "JNI_CreateJavaVM"));
  if (!create) {
    if (error) *error = options.vmLibrary + " has no JNI_CreateJavaVM";
    return nullptr;
  }
  std::string classPath = "-Djava.class.path=";
  for (size_t i = 0; i < options.classPath.size(); ++i) classPath += (i ? ":" : "") + options.classPath[i];
  std::vector<std::string> texts{classPath};
  // The VM leaves the process's own signals (interrupt, quit) to the process.
  texts.emplace_back("-Xrs");
  for (const std::string& option : options.vmOptions) texts.push_back(option);
  std::vector<JavaVMOption> vmOptions(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    vmOptions[i].optionString = texts[i].data();
    vmOptions[i].extraInfo = nullptr;
  }
  JavaVMInitArgs args{};
  args.version = JNI_VERSION_1_8;
  args.nOptions = static_cast<jint>(vmOptions.size());
  args.options = vmOptions.data();
  args.ignoreUnrecognized = JNI_FALSE;
  JavaVM* vm = nullptr;
  JNIEnv* jni = nullptr;
  if (create(&vm, reinterpret_cast<void**>(&jni), &args) != JNI_OK || !vm) {
    if (error) *error = "the Java VM did not start";
    return nullptr;
  }
  // The creating thread is attached by the VM, not by us: it stays attached.
  tAttachment.env.jni = jni;
  gVm.store(vm, std::memory_order_release);
  return running();
}

JRIEnv* JavaHost::currentEnv() {
  JavaVM* vm = gVm.load(std::memory_order_acquire);
  if (!vm) return nullptr;
  ThreadAttachment& attachment = tAttachment;
  if (attachment.env.jni) return &attachment.env.jri;
  JNIEnv* jni = nullptr;
  jint got = vm->GetEnv(reinterpret_cast<void**>(&jni), JNI_VERSION_1_8);
  if (got == JNI_EDETACHED) {
    if (vm->AttachCurrentThreadAsDaemon(reinterpret_cast<void**>(&jni), nullptr) != JNI_OK) return nullptr;
    attachment.attachedHere = true;
  } else if (got != JNI_OK) {
    return nullptr;
  }
  attachment.env.jni = jni;
  return &attachment.env.jri;
}

int32_t JavaHost::issuePeer(NPP instance) {
  std::lock_guard lock(state_->peerMutex);
  int32_t peer = state_->nextPeer++;
  state_->peers[peer] = instance;
  return peer;
}

void JavaHost::retirePeer(int32_t peer) {
  std::lock_guard lock(state_->peerMutex);
  state_->peers.erase(peer);
}

NPP JavaHost::instanceForPeer(int32_t peer) {
  std::lock_guard lock(state_->peerMutex);
  auto it = state_->peers.find(peer);
  return it == state_->peers.end() ? nullptr : it->second;
}

void JavaHost::disposeGlobalRef(JRIGlobalRef ref) {
  JRIEnv* env = currentEnv();
  if (env && ref) jniOf(env)->DeleteGlobalRef(static_cast<jobject>(ref));
}

std::string JavaHost::takePendingException() {
  JRIEnv* env = currentEnv();
  if (!env) return {};
  JNIEnv* jni = jniOf(env);
  jthrowable thrown = jni->ExceptionOccurred();
  if (!thrown) return {};
  jni->ExceptionClear();
  std::string text = "an exception";
  jclass object = jni->FindClass("java/lang/Object");
  jmethodID toString = object ? jni->GetMethodID(object, "toString", "()Ljava/lang/String;") : nullptr;
  auto str = toString ? static_cast<jstring>(jni->CallObjectMethod(thrown, toString)) : nullptr;
  if (str && !jni->ExceptionCheck()) {
    const char* chars = jni->GetStringUTFChars(str, nullptr);
    if (chars) {
      text = chars;
      jni->ReleaseStringUTFChars(str, chars);
    }
  }
  if (jni->ExceptionCheck()) jni->ExceptionClear();
  jni->DeleteLocalRef(thrown);
  if (str) jni->DeleteLocalRef(str);
  return text;
}

JRIGlobalRef JavaHost::newPluginObject(JRIGlobalRef pluginClass, int32_t peer, std::string* error) {
  JRIEnv* env = currentEnv();
  if (!env || !pluginClass) {
    if (error) *error = "the module offers no plug-in class";
    return nullptr;
  }
  JNIEnv* jni = jniOf(env);
  if (jni->PushLocalFrame(16) != JNI_OK) return nullptr;
  auto clazz = static_cast<jclass>(pluginClass);
  jmethodID init = jni->GetMethodID(clazz, "<init>", "()V");
  jfieldID peerField = init ? jni->GetFieldID(clazz, "peer", "I") : nullptr;
  jobject made = peerField ? jni->NewObject(clazz, init) : nullptr;
  jobject global = nullptr;
  if (made && !jni->ExceptionCheck()) {
    jni->SetIntField(made, peerField, peer);
    global = jni->NewGlobalRef(made);
  } else if (error) {
    *error = "the plug-in object could not be made: " + describeAndClear(jni);
  }
  jni->PopLocalFrame(nullptr);
  return global;
}

namespace {

// The directories compiled scripts were written to. Their classes may still
// load after start() returns (a listener's class, say), so they stay until the
// process ends.
std::mutex gCompiledMutex;
std::vector<std::string>* gCompiledDirs = nullptr;

void removeCompiledDirs() {
  std::lock_guard lock(gCompiledMutex);
  if (!gCompiledDirs) return;
  for (const std::string& dir : *gCompiledDirs) {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  gCompiledDirs->clear();
}

void keepUntilExit(const std::string& dir) {
  std::lock_guard lock(gCompiledMutex);
  if (!gCompiledDirs) {
    gCompiledDirs = new std::vector<std::string>;
    std::atexit(&removeCompiledDirs);
  }
  gCompiledDirs->push_back(dir);
}

// The package named by a source's first package statement, or empty.
std::string packageOf(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  const std::string source = text.str();
  size_t at = 0;
  while (at < source.size()) {
    // Skip blanks and comments before the first statement.
    if (std::isspace(static_cast<unsigned char>(source[at]))) {
      ++at;
    } else if (source.compare(at, 2, "//") == 0) {
      at = source.find('\n', at);
      if (at == std::string::npos) return {};
    } else if (source.compare(at, 2, "/*") == 0) {
      at = source.find("*/", at + 2);
      if (at == std::string::npos) return {};
      at += 2;
    } else {
      break;
    }
  }
  if (source.compare(at, 8, "package ") != 0) return {};
  size_t end = source.find(';', at);
  if (end == std::string::npos) return {};
  std::string name = source.substr(at + 8, end - at - 8);
  std::string cleaned;
  for (char c : name)
    if (!std::isspace(static_cast<unsigned char>(c))) cleaned += c;
  return cleaned;
}

// Compiles a source into `outDir` with the system compiler; its diagnostics
// go to System.err. False when it does not compile.
bool compile(JNIEnv* jni, const std::string& source, const std::string& outDir, const std::string& classPath,
             std::string* error) {
  jclass provider = jni->FindClass("javax/tools/ToolProvider");
  jmethodID getCompiler =
      provider ? jni->GetStaticMethodID(provider, "getSystemJavaCompiler", "()Ljavax/tools/JavaCompiler;")
               : nullptr;
  jobject compiler = getCompiler ? jni->CallStaticObjectMethod(provider, getCompiler) : nullptr;
  if (!compiler || jni->ExceptionCheck()) {
    describeAndClear(jni);
    *error = "no Java compiler in this VM (a JDK is needed to run a .java script)";
    return false;
  }
  jclass tool = jni->FindClass("javax/tools/Tool");
  jmethodID run = jni->GetMethodID(
      tool, "run", "(Ljava/io/InputStream;Ljava/io/OutputStream;Ljava/io/OutputStream;[Ljava/lang/String;)I");
  jclass stringClass = jni->FindClass("java/lang/String");
  const std::vector<std::string> words{"-d", outDir, "-cp", classPath, "-proc:none", "-nowarn", source};
  jobjectArray argv = jni->NewObjectArray(static_cast<jsize>(words.size()), stringClass, nullptr);
  for (size_t i = 0; i < words.size(); ++i)
    jni->SetObjectArrayElement(argv, static_cast<jsize>(i), utf(jni, words[i]));
  // The compiler's output goes where System.err goes.
  jclass system = jni->FindClass("java/lang/System");
  jfieldID errField = jni->GetStaticFieldID(system, "err", "Ljava/io/PrintStream;");
  jobject err = jni->GetStaticObjectField(system, errField);
  jint status = jni->CallIntMethod(compiler, run, nullptr, err, err, argv);
  if (jni->ExceptionCheck()) {
    *error = "the compiler failed: " + describeAndClear(jni);
    return false;
  }
  if (status != 0) {
    *error = source + " does not compile";
    return false;
  }
  return true;
}

// A class loader over one directory or jar, below the system loader.
jobject loaderFor(JNIEnv* jni, const std::string& place) {
  jclass fileClass = jni->FindClass("java/io/File");
  jmethodID fileInit = jni->GetMethodID(fileClass, "<init>", "(Ljava/lang/String;)V");
  jobject file = jni->NewObject(fileClass, fileInit, utf(jni, place));
  jmethodID toUri = jni->GetMethodID(fileClass, "toURI", "()Ljava/net/URI;");
  jobject uri = jni->CallObjectMethod(file, toUri);
  jclass uriClass = jni->FindClass("java/net/URI");
  jmethodID toUrl = jni->GetMethodID(uriClass, "toURL", "()Ljava/net/URL;");
  jobject url = jni->CallObjectMethod(uri, toUrl);
  if (jni->ExceptionCheck()) return nullptr;
  jclass urlClass = jni->FindClass("java/net/URL");
  jobjectArray urls = jni->NewObjectArray(1, urlClass, url);
  jclass loaderClass = jni->FindClass("java/lang/ClassLoader");
  jmethodID systemLoader =
      jni->GetStaticMethodID(loaderClass, "getSystemClassLoader", "()Ljava/lang/ClassLoader;");
  jobject parent = jni->CallStaticObjectMethod(loaderClass, systemLoader);
  jclass urlLoaderClass = jni->FindClass("java/net/URLClassLoader");
  jmethodID init = jni->GetMethodID(urlLoaderClass, "<init>", "([Ljava/net/URL;Ljava/lang/ClassLoader;)V");
  return jni->NewObject(urlLoaderClass, init, urls, parent);
}

// The Main-Class of a jar's manifest, or empty.
std::string mainClassOf(JNIEnv* jni, const std::string& jar) {
  jclass jarClass = jni->FindClass("java/util/jar/JarFile");
  jmethodID init = jni->GetMethodID(jarClass, "<init>", "(Ljava/lang/String;)V");
  jobject file = jni->NewObject(jarClass, init, utf(jni, jar));
  if (!file || jni->ExceptionCheck()) return {};
  jmethodID getManifest = jni->GetMethodID(jarClass, "getManifest", "()Ljava/util/jar/Manifest;");
  jobject manifest = jni->CallObjectMethod(file, getManifest);
  std::string name;
  if (manifest && !jni->ExceptionCheck()) {
    jclass manifestClass = jni->FindClass("java/util/jar/Manifest");
    jmethodID attributes =
        jni->GetMethodID(manifestClass, "getMainAttributes", "()Ljava/util/jar/Attributes;");
    jobject main = jni->CallObjectMethod(manifest, attributes);
    jclass attributesClass = jni->FindClass("java/util/jar/Attributes");
    jmethodID getValue =
        jni->GetMethodID(attributesClass, "getValue", "(Ljava/lang/String;)Ljava/lang/String;");
    auto value =
        main ? static_cast<jstring>(jni->CallObjectMethod(main, getValue, utf(jni, "Main-Class"))) : nullptr;
    if (value && !jni->ExceptionCheck()) {
      const char* text = jni->GetStringUTFChars(value, nullptr);
      name = text ? text : "";
      if (text) jni->ReleaseStringUTFChars(value, text);
    }
  }
  jmethodID close = jni->GetMethodID(jarClass, "close", "()V");
  if (!jni->ExceptionCheck()) jni->CallVoidMethod(file, close);
  return name;
}

}  // namespace

bool JavaHost::runPageScript(const std::string& path, const std::vector<JRIGlobalRef>& plugins,
                             bool outputToStderr, std::string* error) {
  JRIEnv* env = currentEnv();
  std::string why;
  if (!env) {
    if (error) *error = "the browser has no Java";
    return false;
  }
  JNIEnv* jni = jniOf(env);
  if (jni->PushLocalFrame(64) != JNI_OK) return false;
  bool ok = [&]() -> bool {
    if (outputToStderr) {
      jclass system = jni->FindClass("java/lang/System");
      jfieldID errField = jni->GetStaticFieldID(system, "err", "Ljava/io/PrintStream;");
      jmethodID setOut = jni->GetStaticMethodID(system, "setOut", "(Ljava/io/PrintStream;)V");
      jni->CallStaticVoidMethod(system, setOut, jni->GetStaticObjectField(system, errField));
    }
    namespace fs = std::filesystem;
    const fs::path script = fs::absolute(path);
    std::error_code ec;
    if (!fs::is_regular_file(script, ec)) {
      why = path + ": no such script";
      return false;
    }
    const std::string extension = script.extension().string();
    std::string place;
    std::string className;
    if (extension == ".java") {
      // Compiled into a directory of its own beside nothing else.
      std::string pattern = (fs::temp_directory_path() / "kwm-script-XXXXXX").string();
      if (!mkdtemp(pattern.data())) {
        why = "no directory for the compiled script";
        return false;
      }
      place = pattern;
      keepUntilExit(place);
      jclass system = jni->FindClass("java/lang/System");
      jmethodID getProperty =
          jni->GetStaticMethodID(system, "getProperty", "(Ljava/lang/String;)Ljava/lang/String;");
      auto cp =
          static_cast<jstring>(jni->CallStaticObjectMethod(system, getProperty, utf(jni, "java.class.path")));
      std::string classPath;
      if (cp) {
        const char* text = jni->GetStringUTFChars(cp, nullptr);
        classPath = text ? text : "";
        if (text) jni->ReleaseStringUTFChars(cp, text);
      }
      if (!compile(jni, script.string(), place, classPath, &why)) return false;
      const std::string package = packageOf(script.string());
      className = (package.empty() ? "" : package + ".") + script.stem().string();
    } else if (extension == ".class") {
      place = script.parent_path().string();
      className = script.stem().string();
    } else if (extension == ".jar") {
      place = script.string();
      className = mainClassOf(jni, place);
      if (className.empty()) {
        describeAndClear(jni);
        why = path + ": the jar's manifest names no Main-Class";
        return false;
      }
    } else {
      why = path + ": a script is a .java, .class or .jar file";
      return false;
    }
    jobject loader = loaderFor(jni, place);
    if (!loader) {
      why = "the script's class loader: " + describeAndClear(jni);
      return false;
    }
    jclass loaderClass = jni->FindClass("java/lang/ClassLoader");
    jmethodID loadClass = jni->GetMethodID(loaderClass, "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;");
    auto clazz = static_cast<jclass>(jni->CallObjectMethod(loader, loadClass, utf(jni, className)));
    if (!clazz || jni->ExceptionCheck()) {
      why = "cannot load " + className + ": " + describeAndClear(jni);
      return false;
    }
    jclass pageScript = jni->FindClass("com/talvora/kwm22/PageScript");
    if (!pageScript || jni->ExceptionCheck()) {
      why = "the scripting package has no com.talvora.kwm22.PageScript: " + describeAndClear(jni);
      return false;
    }
    if (!jni->IsAssignableFrom(clazz, pageScript)) {
      why = className + " does not implement com.talvora.kwm22.PageScript";
      return false;
    }
    jmethodID init = jni->GetMethodID(clazz, "<init>", "()V");
    if (!init) {
      why = className + " has no public constructor without arguments: " + describeAndClear(jni);
      return false;
    }
    jmethodID start = jni->GetMethodID(pageScript, "start", "(Lcom/talvora/kwm22/KWMPlugin;)V");
    if (!start) {
      why = "PageScript has no start(KWMPlugin): " + describeAndClear(jni);
      return false;
    }
    for (JRIGlobalRef plugin : plugins) {
      jobject instance = jni->NewObject(clazz, init);
      if (!instance || jni->ExceptionCheck()) {
        why = className + ": " + describeAndClear(jni);
        return false;
      }
      jni->CallVoidMethod(instance, start, static_cast<jobject>(plugin));
      if (jni->ExceptionCheck()) {
        why = describeAndClear(jni);
        return false;
      }
      jni->DeleteLocalRef(instance);
    }
    return true;
  }();
  if (jni->ExceptionCheck()) jni->ExceptionClear();
  jni->PopLocalFrame(nullptr);
  if (!ok && error) *error = why;
  return ok;
}

}  // namespace kwm::browser
