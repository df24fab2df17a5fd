// The scripting messages: string resources 101 to 124 and 600 to 604 of the
// module, posted as the message of a Java exception when a call is rejected.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/jri.h"
#include "platform/resource.h"

namespace kwm::bridge {

inline constexpr const char* kIllegalArgument = "java/lang/IllegalArgumentException";
inline constexpr const char* kIndexOutOfBounds = "java/lang/ArrayIndexOutOfBoundsException";
inline constexpr const char* kIllegalState = "java/lang/IllegalStateException";

// The resource type and id of the string table in the module's resources.
inline constexpr uint32_t kStringTableType = 6;
inline constexpr uint32_t kStringTableId = 1;

// The text of message `id` from the string table, copied into `buffer` with a
// terminating 0 (at most size - 1 bytes, cut at a character boundary). False,
// and an empty buffer, when the table or the id is missing.
bool loadMessage(const plat::ResourceTable* table, uint32_t id, char* buffer, size_t size);

// Posts the exception with message `id` of the module's table. Each call loads
// the text into a buffer of its own (256 bytes on its stack), so that calls on
// different script threads never share one. When the message cannot be
// loaded nothing is posted; the caller returns without effect all the same.
void postMessage(JRIEnv* env, const char* exceptionClass, uint32_t id);

// A call refused for what only the engine's state shows (an index past a
// list's end, a running animation): noted under the lock on the UI thread and
// posted once the work is done, on the script's own thread, whose
// environment it is. The first refusal noted is the one posted.
struct Rejection {
  const char* exceptionClass = nullptr;
  uint32_t id = 0;

  void set(const char* cls, uint32_t message) {
    if (!exceptionClass) {
      exceptionClass = cls;
      id = message;
    }
  }
  explicit operator bool() const { return exceptionClass != nullptr; }
  // Posts the refusal, if one was noted.
  void post(JRIEnv* env) const {
    if (exceptionClass) postMessage(env, exceptionClass, id);
  }
};

}  // namespace kwm::bridge
