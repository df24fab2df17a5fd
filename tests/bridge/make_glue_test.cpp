// kwm-make-glue: what it writes for a catalogue and a set of sources, and the
// catalogues it refuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Opening truncates an old file, and the stream closes on return, so the text is on disk before
// the generator starts.
void write(const fs::path& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
}

// A file that is missing or cannot be opened reads as an empty string, so a search for expected
// text in it fails instead of throwing.
std::string read(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the generator on a catalogue and one source; its exit status.
int generate(const fs::path& dir, const std::string& catalogue, const std::string& source) {
  fs::create_directories(dir);
  write(dir / "catalogue.txt", catalogue);
  write(dir / "source.cpp", source);
  // The arguments are the catalogue, the output directory and the source. The paths reach the
  // shell unquoted, so the scratch path must hold no spaces or shell characters. Each run
  // truncates errors.txt, which therefore holds that run's messages alone.
  const std::string command = std::string(KWM_MAKE_GLUE) + " " + (dir / "catalogue.txt").string() + " " +
                              dir.string() + " " + (dir / "source.cpp").string() + " 2>" +
                              (dir / "errors.txt").string();
  const int status = std::system(command.c_str());
  // std::system gives a wait status, not the exit code itself, so it has to be unpacked. The -1
  // for an abnormal end matches neither the 0 nor the 1 that the tests expect.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const char* kGood =
    "# two classes\n"
    "class com/talvora/kwm22/KWMObject\nfield m_peer I\nmethod <init> ()V\n\n"
    "class com/talvora/kwm22/SceneNode\nmethod <init> ()V\n"
    "native internal__GetNodeHandle ()I none\n"
    "native getVisibility ()F world\n"
    "native setVisibility (F)V world   # trailing comment\n";

TEST(MakeGlue, WritesGlueOnlyForDefinedNatives) {
  const fs::path dir = fs::path(KWM_GLUE_SCRATCH) / "good";
  // In the function's name each slash of the class path becomes an underscore and each underscore
  // of the method becomes _0005f, its character code in hex: internal__GetNodeHandle turns into
  // internal_0005f_0005fGetNodeHandle. A failed run stops the test here, before its output is
  // read.
  ASSERT_EQ(
      generate(dir, kGood,
               "int32_t native_com_talvora_kwm22_SceneNode_internal_0005f_0005fGetNodeHandle(JRIEnv*, jref) "
               "{ return 0; }\n"),
      0)
      << read(dir / "errors.txt");
  const std::string header = read(dir / "glue.h");
  const std::string source = read(dir / "glue.cpp");
  // Binding records for both classes, ids -1 while unbound.
  EXPECT_NE(header.find("JRIFieldID f_m_peer = JRI_NO_ID;"), std::string::npos);
  EXPECT_NE(header.find("struct Binding_com_talvora_kwm22_SceneNode"), std::string::npos);
  // The defined native: declaration, trampoline, registration entry, stub.
  EXPECT_NE(
      header.find(
          "native_com_talvora_kwm22_SceneNode_internal_0005f_0005fGetNodeHandle(JRIEnv* env, jref self)"),
      std::string::npos);
  EXPECT_NE(source.find("{\"internal__GetNodeHandle\", \"()I\""), std::string::npos);
  EXPECT_NE(source.find("Java_com_talvora_kwm22_SceneNode_internal_0005f_0005fGetNodeHandle_stub"),
            std::string::npos);
  // The two natives no source defines get nothing.
  EXPECT_EQ(source.find("getVisibility"), std::string::npos);
  EXPECT_EQ(header.find("setVisibility"), std::string::npos);
  // Every class gets its four binding functions.
  for (const char* f : {"use_", "unuse_", "register_", "unregister_"})
    EXPECT_NE(source.find(std::string(f) + "com_talvora_kwm22_KWMObject("), std::string::npos) << f;
}

TEST(MakeGlue, RefusesMalformedCataloguesAndStrayNatives) {
  // The name is also the case's scratch directory, so it must be unique and usable in a path.
  struct Case {
    const char* name;
    std::string catalogue;
    std::string source;
    const char* message;
  };
  // Most cases leave the source empty because the catalogue alone is at fault; the last two supply
  // a definition. In duplicate_native the signatures differ, ()V against (I)V, so the repeated
  // name is enough to be refused.
  const Case cases[] = {
      {"before_class", "field m_peer I\n", "", "before the first class line"},
      {"twice", "class a/B\nclass a/B\n", "", "listed twice"},
      {"bad_lock", "class a/B\nnative f ()V sometimes\n", "", "lock must be"},
      {"bad_signature", "class a/B\nnative f (Q)V none\n", "", "malformed signature"},
      {"bad_field", "class a/B\nfield x (I)V\n", "", "malformed signature"},
      {"unknown_item", "class a/B\nstatic f ()V\n", "", "unknown item"},
      {"short_native", "class a/B\nnative f ()V\n", "", "a native line is"},
      {"duplicate_native", "class a/B\nnative f ()V none\nnative f (I)V none\n", "", "listed twice"},
      {"empty", "# nothing\n", "", "lists no class"},
      {"stray", kGood, "void native_com_talvora_kwm22_SceneNode_getNothing(JRIEnv*, jref) {}\n",
       "is not a native of the catalogue"},
      {"long_type", "class a/B\nnative f (J)V none\n", "void native_a_B_f(JRIEnv*, jref, long) {}\n",
       "does not cross the bridge"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = fs::path(KWM_GLUE_SCRATCH) / c.name;
    // Exactly 1 is a refusal: a crash or a shell error gives another status and fails the case.
    EXPECT_EQ(generate(dir, c.catalogue, c.source), 1);
    EXPECT_NE(read(dir / "errors.txt").find(c.message), std::string::npos) << read(dir / "errors.txt");
  }
}

}  // namespace
