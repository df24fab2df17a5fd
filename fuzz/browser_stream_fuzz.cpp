// The browser stand-in's stream handling with the real module behind it: an
// answer whose Content-Type, Content-Length, chunking, end and body all come
// from the input is served for an embed's world, through the stand-in's
// reading of the headers, its stream calls (NPP_NewStream, NPP_WriteReady,
// NPP_Write, NPP_DestroyStream, NPP_URLNotify) and the module's stream code
// and decoder behind them.
//
// Input: the Content-Type header's value up to the first '\n' (none when the
// input has no '\n'); then 4 bytes of Content-Length (little-endian, signed;
// negative: no header); one byte for the chunk size (0: the whole body at
// once); one byte for how the answer ends (done, network error, user break);
// the rest is the body. Checked: every stream the embed has ends without a
// hang, the page closes, and the module leaves no memory of the stand-in's
// behind. The module's own downloads are refused (the page has no base) or
// fail at once (http goes to a proxy on a closed loopback port), so nothing
// reaches the network or the file system. Seed: the examples' worlds and the
// loader's world fixtures, behind a header (fuzz/seed.sh).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "browser/browser.h"
#include "fuzz_check.h"
#include "internal/sources.h"
#include "platform/timer.h"

namespace {

using namespace kwm::browser;

const std::string kWorldUrl = "http://worlds.test/w/world.kwm";

Browser& browser() {
  static Browser* instance = [] {
    // The stand-in's http source uses libcurl, which honours these.
    setenv("http_proxy", "http://127.0.0.1:9", 1);
    setenv("https_proxy", "http://127.0.0.1:9", 1);
    setenv("ALL_PROXY", "http://127.0.0.1:9", 1);
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    plat::useVirtualClock(true);
    auto* b = new Browser();
    check(b->loadModule(KWM_MODULE_PATH));
    return b;
  }();
  return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string header;
  const bool hasHeader = input.find('\n') != std::string_view::npos;
  if (hasHeader) {
    header = std::string(input.substr(0, input.find('\n')));
    input.remove_prefix(header.size() + 1);
  }
  if (input.size() < 6) return 0;
  int32_t declared = 0;
  std::memcpy(&declared, input.data(), 4);
  const size_t chunk = static_cast<uint8_t>(input[4]);
  const NPReason endings[] = {NPRES_DONE, NPRES_NETWORK_ERR, NPRES_USER_BREAK};
  const NPReason ending = endings[static_cast<uint8_t>(input[5]) % 3];
  input.remove_prefix(6);

  const std::string mime = plainMimeType(hasHeader ? header.c_str() : nullptr);
  check(!mime.empty() && mime.find(';') == std::string::npos);
  for (char c : mime) check(!(c >= 'A' && c <= 'Z'));
  const uint32_t length = streamLength(declared);
  check(declared > 0 ? length == static_cast<uint32_t>(declared) : length == 0);

  Browser& b = browser();
  b.trace().clear();
  auto source = std::make_shared<ScriptedSource>(mime, length);
  const size_t step = chunk == 0 ? std::max<size_t>(input.size(), 1) : chunk;
  for (size_t at = 0; at < input.size(); at += step) source->push(input.substr(at, step));
  source->finish(ending);
  b.serveScripted(kWorldUrl, source);

  Page* page = b.openPage("about:blank");
  check(page != nullptr);
  EmbedSpec spec;
  spec.params = {{"src", kWorldUrl}};
  Embed* embed = page->embed(spec);
  if (embed) check(b.runUntil([&] { return embed->openStreams() == 0; }, std::chrono::seconds(20)));
  b.closePage(page);
  check(b.liveAllocations() == 0);
  return 0;
}
