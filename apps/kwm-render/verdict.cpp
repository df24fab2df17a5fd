#include "verdict.h"

#include <optional>
#include <set>
#include <string_view>

#include "stream_faults.h"
#include "world_check.h"

namespace kwm::render {

namespace {

// Names the module looks up in its built-in progress world (and only there).
bool hasProgressWorldNames(const std::set<std::string>& names) {
  return names.count("ProgressBarTransform") && names.count("ErrorTransform") && names.count("AutoAnimation");
}

}  // namespace

const char* stateName(WorldState state) {
  switch (state) {
    case WorldState::started:
      return "started";
    case WorldState::loading:
      return "loading";
    case WorldState::failed:
      return "failed";
  }
  return "";
}

Verdict judge(const std::vector<uint8_t>& saved, bool streamsDone, const std::string* file,
              uint64_t delivered, const browser::StreamRecord* stream) {
  Verdict verdict;
  // The world handed back shows which world the module ended with: its
  // record names alone tell, so a started world is never decoded again.
  if (!saved.empty() && !hasProgressWorldNames(recordNames(
                            std::string_view(reinterpret_cast<const char*>(saved.data()), saved.size()))))
    return verdict;
  // The progress world (or nothing) was shown: the file says why.
  std::optional<WorldCheck> check;
  if (file) check = checkWorld(*file);
  const bool faultArrived = check && !check->whole && check->faultOffset < delivered;
  if (!saved.empty()) {
    // A world of one's own that carries those names cannot be told from the
    // progress world this way; the check of its file still can be.
    const bool ownNames = check && hasProgressWorldNames(check->names);
    if (ownNames && !faultArrived) return verdict;
  }
  if (!streamsDone && !faultArrived) {
    verdict.state = WorldState::loading;
    return verdict;
  }
  verdict.state = WorldState::failed;
  if (check && !check->whole) {
    verdict.why = check->fault;
  } else if (check) {
    verdict.why = "the module did not start the world after the whole file (" + std::to_string(delivered) +
                  " bytes) arrived, though the loader's decoder reads all of it";
  } else if (const std::string fault = stream ? worldStreamFault(*stream) : std::string(); !fault.empty()) {
    verdict.why = fault;
  } else {
    verdict.why = "the module did not start the world after its whole stream arrived";
  }
  return verdict;
}

}  // namespace kwm::render
