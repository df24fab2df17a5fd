/*
 * Checks how a page's URL becomes an Origin through originOf, and how resolve then turns a
 * requested URL into a local file, an HTTP address or a refusal. The fixture builds a real
 * directory tree with links, because the local answers depend on what is on disk and where links
 * lead. A test makes an Origin first and passes it to resolve with one request after another, so
 * the same request can be compared across local, remote and blank pages. The last test covers
 * fileUrl, which the others also use to write their file URLs.
 */
#include "browser/origin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using kwm::browser::fileUrl;
using kwm::browser::Origin;
using kwm::browser::originOf;
using kwm::browser::Resolution;
using kwm::browser::resolve;

namespace {

// The page's directory is site, and elsewhere is its sibling outside it. The links in site lead
// both ways, so a request can look local by its text and still end outside.
class OriginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kwm-origin-XXXXXX").string();
    // mkdtemp overwrites the X characters in place, so it needs a writable buffer, and pattern
    // holds the real directory name afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // The temporary directory may itself be reached through a link. Expected paths are built from
    // root_ and compared with resolved ones, so root_ has to be free of links too.
    root_ = fs::canonical(pattern);
    fs::create_directories(root_ / "site" / "sub");
    fs::create_directories(root_ / "elsewhere");
    std::ofstream(root_ / "site" / "world.kwm") << "w";
    std::ofstream(root_ / "site" / "sub" / "tex.png") << "t";
    std::ofstream(root_ / "elsewhere" / "secret.txt") << "s";
    fs::create_symlink(root_ / "elsewhere" / "secret.txt", root_ / "site" / "link-out.txt");
    fs::create_symlink(root_ / "site" / "sub" / "tex.png", root_ / "site" / "link-in.png");
    fs::create_directory_symlink(root_ / "elsewhere", root_ / "site" / "dir-out");
  }
  // remove_all deletes the links themselves and does not follow them, so each file goes once, with
  // its own directory.
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
};

TEST_F(OriginTest, PageUrlsGiveTheirOrigin) {
  Origin local = originOf((root_ / "site" / "page.html").string());
  EXPECT_EQ(local.kind, Origin::Kind::Local);
  EXPECT_EQ(local.directory, root_ / "site");
  // A plain path and the file URL of the same page must give the same directory.
  EXPECT_EQ(originOf(fileUrl(root_ / "site" / "page.html")).directory, root_ / "site");

  Origin remote = originOf("http://127.0.0.1:8080/worlds/page.html?x=1");
  EXPECT_EQ(remote.kind, Origin::Kind::Remote);
  EXPECT_EQ(remote.authority, "http://127.0.0.1:8080");
  EXPECT_EQ(remote.base, "http://127.0.0.1:8080/worlds/");
  // A URL without a path still gets a base that ends in a slash, so a relative name can be
  // appended to it.
  EXPECT_EQ(originOf("https://host").base, "https://host/");

  EXPECT_EQ(originOf("about:blank").kind, Origin::Kind::Opaque);
  // A file URL that names another host is not a local page, although its scheme is file.
  EXPECT_EQ(originOf("file://otherhost/x/page.html").kind, Origin::Kind::Opaque);
}

TEST_F(OriginTest, LocalPageReadsOnlyUnderItsDirectory) {
  Origin page = originOf((root_ / "site" / "page.html").string());
  struct Case {
    std::string requested;
    Resolution::Kind kind;
    fs::path path;  // for LocalFile
  };
  const fs::path site = root_ / "site";
  // The page itself need not exist; its URL only fixes the directory. Escapes count as the
  // characters they stand for: sub%2Ftex.png finds sub/tex.png, and %2E%2E climbs like "..". A
  // link is judged by its target, so link-in.png gives the path of sub/tex.png while link-out.txt
  // is refused. A missing file under site still resolves, but site itself, as "." or "ghost/..",
  // does not.
  const Case cases[] = {
      {"world.kwm", Resolution::Kind::LocalFile, site / "world.kwm"},
      {"sub/tex.png", Resolution::Kind::LocalFile, site / "sub" / "tex.png"},
      {"sub/../world.kwm", Resolution::Kind::LocalFile, site / "world.kwm"},
      {"sub%2Ftex.png", Resolution::Kind::LocalFile, site / "sub" / "tex.png"},
      {"link-in.png", Resolution::Kind::LocalFile, site / "sub" / "tex.png"},
      {"not-there-yet.png", Resolution::Kind::LocalFile, site / "not-there-yet.png"},
      {fileUrl(site / "world.kwm"), Resolution::Kind::LocalFile, site / "world.kwm"},
      {(site / "world.kwm").string(), Resolution::Kind::LocalFile, site / "world.kwm"},
      {"../elsewhere/secret.txt", Resolution::Kind::Refused, {}},
      {"sub/../../elsewhere/secret.txt", Resolution::Kind::Refused, {}},
      {"%2E%2E/elsewhere/secret.txt", Resolution::Kind::Refused, {}},
      {"link-out.txt", Resolution::Kind::Refused, {}},
      {"dir-out/secret.txt", Resolution::Kind::Refused, {}},
      // A ".." after a name that does not exist lands on a link: still followed.
      {"ghost/../dir-out/secret.txt", Resolution::Kind::Refused, {}},
      {"ghost/../link-out.txt", Resolution::Kind::Refused, {}},
      {"sub/ghost/../../dir-out/../dir-out/secret.txt", Resolution::Kind::Refused, {}},
      {"ghost/../link-in.png", Resolution::Kind::LocalFile, site / "sub" / "tex.png"},
      {"ghost/../world.kwm", Resolution::Kind::LocalFile, site / "world.kwm"},
      {"ghost/..", Resolution::Kind::Refused, {}},
      {(root_ / "elsewhere" / "secret.txt").string(), Resolution::Kind::Refused, {}},
      {fileUrl(root_ / "elsewhere" / "secret.txt"), Resolution::Kind::Refused, {}},
      {"file://otherhost/etc/passwd", Resolution::Kind::Refused, {}},
      {"bad%zzescape", Resolution::Kind::Refused, {}},
      {"nul%00.kwm", Resolution::Kind::Refused, {}},
      {".", Resolution::Kind::Refused, {}},
      {"ftp://host/file", Resolution::Kind::Refused, {}},
      {"http://127.0.0.1/x.png", Resolution::Kind::Http, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested);
    Resolution r = resolve(page, c.requested);
    EXPECT_EQ(r.kind, c.kind) << r.why;
    if (c.kind == Resolution::Kind::LocalFile) {
      EXPECT_EQ(r.path, c.path);
      // rfind with position 0 tests for a prefix: a local file also carries a file URL.
      EXPECT_EQ(r.url.rfind("file://", 0), 0u);
    }
  }
}

// A page whose directory does not exist (yet): its directory itself, written
// with a trailing separator, is not a file inside it.
TEST_F(OriginTest, APageInAMissingDirectoryDoesNotReadTheDirectory) {
  Origin page = originOf((root_ / "missing" / "page.html").string());
  ASSERT_EQ(page.kind, Origin::Kind::Local);
  // All three come back to the page's own directory: a/b/../../. goes down two levels, up two and
  // stays.
  for (const char* requested : {"ghost/..", "a/b/../../.", "."}) {
    SCOPED_TRACE(requested);
    EXPECT_EQ(resolve(page, requested).kind, Resolution::Kind::Refused);
  }
  EXPECT_EQ(resolve(page, "w.kwm").path, root_ / "missing" / "w.kwm");
}

TEST_F(OriginTest, RemoteAndBlankPagesReadNoLocalFiles) {
  Origin remote = originOf("http://127.0.0.1:8080/worlds/page.html");
  struct Case {
    std::string requested;
    Resolution::Kind kind;
    std::string url;
  };
  // The answers follow the usual forms of relative URL: tex.png is added to /worlds/, /top.png
  // keeps just scheme and authority, and //other:9/x.png keeps just the scheme. A full URL passes
  // through with its capitals, and a refusal leaves the url empty.
  const Case cases[] = {
      {"tex.png", Resolution::Kind::Http, "http://127.0.0.1:8080/worlds/tex.png"},
      {"/top.png", Resolution::Kind::Http, "http://127.0.0.1:8080/top.png"},
      {"//other:9/x.png", Resolution::Kind::Http, "http://other:9/x.png"},
      {"HTTPS://host/y.png", Resolution::Kind::Http, "HTTPS://host/y.png"},
      {fileUrl(root_ / "site" / "world.kwm"), Resolution::Kind::Refused, ""},
      {"file:///etc/passwd", Resolution::Kind::Refused, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested);
    Resolution r = resolve(remote, c.requested);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.url, c.url);
  }
  Origin blank = originOf("about:blank");
  // A blank page has no base, so a relative name has nothing to be joined to; a full HTTP URL
  // needs none.
  EXPECT_EQ(resolve(blank, "world.kwm").kind, Resolution::Kind::Refused);
  EXPECT_EQ(resolve(blank, (root_ / "site" / "world.kwm").string()).kind, Resolution::Kind::Refused);
  EXPECT_EQ(resolve(blank, "http://127.0.0.1/w.kwm").kind, Resolution::Kind::Http);
}

TEST(FileUrl, EscapesWhatWouldChangeTheUrl) {
  // The percent sign itself becomes %25, or the "%f" in the name would read as the start of an
  // escape. The slashes stay, as they separate the directories.
  EXPECT_EQ(fileUrl("/a b/c#d?e%f.kwm"), "file:///a%20b/c%23d%3Fe%25f.kwm");
}

}  // namespace
