#include "stream_faults.h"

#include <string_view>

#include "browser/observer.h"
#include "world_check.h"

namespace kwm::render {

std::string streamFigures(const browser::StreamRecord& record);

namespace {

// The stand-in's words for the end, or the reason the module was told.
std::string endWords(const browser::StreamRecord& record) {
  return record.why.empty() ? browser::reasonName(record.reason) : record.why;
}

// A transfer that failed part-way: the stand-in's words (which count the
// bytes themselves), or the figures and the reason.
std::string brokeOff(const browser::StreamRecord& record) {
  if (!record.why.empty()) return record.why;
  return "after " + streamFigures(record) + " (" + browser::reasonName(record.reason) + ")";
}

bool cutShort(const browser::StreamRecord& record) {
  return record.length != 0 && record.bytesTaken < record.length;
}

}  // namespace

std::string streamFigures(const browser::StreamRecord& record) {
  std::string figures = std::to_string(record.bytesTaken);
  if (record.length != 0) figures += " of " + std::to_string(record.length);
  figures += " bytes";
  if (!record.mimeType.empty()) figures += ", " + record.mimeType;
  return figures;
}

std::string worldStreamFault(const browser::StreamRecord& world) {
  if (!world.opened) return "it could not be opened: " + endWords(world);
  if (world.httpStatus >= 400)
    return "the server answered HTTP " + std::to_string(world.httpStatus) + " (" + streamFigures(world) +
           ") instead of the world";
  if (world.reason != NPRES_DONE) return "its stream broke off: " + brokeOff(world);
  if (cutShort(world)) return "its stream ended after " + streamFigures(world);
  if (world.bytes.empty() && world.bytesTaken != 0) return {};
  const WorldCheck check =
      checkWorld(std::string_view(reinterpret_cast<const char*>(world.bytes.data()), world.bytes.size()));
  if (check.whole) return {};
  const std::string fault = world.bytesTaken == 0 ? "its stream brought no bytes" : check.fault;
  if (!world.mimeType.empty() && world.mimeType != browser::kKwmMimeType)
    return "its stream is " + world.mimeType + " (" + std::to_string(world.bytesTaken) +
           " bytes), not a kwm22 world: " + fault;
  return fault;
}

std::string downloadFault(const browser::StreamRecord& download) {
  if (!download.requested) return {};
  // The module broke it off itself (a world replaced, a client that refused
  // data) or its embed went away: the module's own business.
  if (download.reason == NPRES_USER_BREAK) return {};
  if (!download.opened) return "it could not be opened: " + endWords(download);
  if (download.httpStatus >= 400)
    return "the server answered HTTP " + std::to_string(download.httpStatus) + " (" +
           streamFigures(download) + ")";
  if (download.reason != NPRES_DONE) return "it broke off: " + brokeOff(download);
  if (cutShort(download)) return "it ended after " + streamFigures(download);
  // A browser's error page in place of the file: the module refuses it.
  if (download.mimeType == "text/html") return "the answer is a page (text/html), not the file";
  return {};
}

}  // namespace kwm::render
