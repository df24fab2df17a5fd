/*
 * Finds a numbered message in the string table resource and throws it as a Java exception.
 * postMessage hands a stack buffer to loadMessage, which scans the text line by line until an id
 * matches. If the table, its entry or the id is missing, the buffer is left empty and no exception
 * is posted.
 */
#include "bridge/messages.h"

#include <cstring>

#include "bridge/binding.h"
#include "host_state.h"

namespace kwm::bridge {

// The table is text, one message a line: the id in decimal, one space, the
// message in UTF-8.
bool loadMessage(const plat::ResourceTable* table, uint32_t id, char* buffer, size_t size) {
  if (size == 0) return false;
  buffer[0] = 0;
  if (!table) return false;
  const plat::ResourceEntry* entry = plat::findResource(*table, kStringTableType, kStringTableId);
  if (!entry) return false;
  const char* text = reinterpret_cast<const char*>(entry->data);
  const char* end = text + entry->size;
  for (const char* line = text; line < end;) {
    const char* next = static_cast<const char*>(std::memchr(line, '\n', static_cast<size_t>(end - line)));
    const char* lineEnd = next ? next : end;
    uint64_t number = 0;
    const char* at = line;
    // The bound keeps the sum from overflowing. An overlong number either stops on a digit instead
    // of the space or exceeds every 32-bit id, so it matches nothing.
    while (at < lineEnd && *at >= '0' && *at <= '9' && number <= 0xFFFFFFFFu)
      number = number * 10 + (*at++ - '0');
    if (at > line && at < lineEnd && *at == ' ' && number == id) {
      ++at;
      const char* stop = lineEnd;
      if (stop > at && stop[-1] == '\r') --stop;
      size_t length = static_cast<size_t>(stop - at);
      // A long message is cut, to 255 bytes for postMessage, to leave room for the final 0.
      if (length > size - 1) {
        length = size - 1;
        // Never end inside a UTF-8 sequence.
        while (length > 0 && (static_cast<unsigned char>(at[length]) & 0xC0) == 0x80) --length;
      }
      std::memcpy(buffer, at, length);
      buffer[length] = 0;
      return true;
    }
    line = lineEnd + 1;
  }
  return false;
}

void postMessage(JRIEnv* env, const char* exceptionClass, uint32_t id) {
  char buffer[256];
  if (!loadMessage(host::resourceTable(), id, buffer, sizeof buffer)) return;
  postException(env, exceptionClass, buffer);
}

}  // namespace kwm::bridge
