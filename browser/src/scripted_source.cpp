/*
 * A stream source whose content is supplied by push and finish and taken out one event at a time
 * by poll. The events come in a fixed order: one Open, the chunks as pushed, then one End. The
 * mutex guards the queue and flags, so the two sides may be on different threads, and the wake
 * function tells the reader that there is something new.
 */
#include "browser/stream_source.h"

#include <algorithm>

namespace kwm::browser {

ScriptedSource::ScriptedSource(std::string mimeType, uint32_t length)
    : mimeType_(std::move(mimeType)), length_(length) {}

std::shared_ptr<ScriptedSource> ScriptedSource::answer(std::string mimeType, std::string_view data,
                                                       size_t chunkSize, NPReason end) {
  auto source = std::make_shared<ScriptedSource>(std::move(mimeType), static_cast<uint32_t>(data.size()));
  // A chunk size of 0 would keep the loop from advancing. Seven bytes in chunks of 3 are pushed as
  // 3, 3 and 1, as substr cuts the last one short.
  chunkSize = std::max<size_t>(chunkSize, 1);
  for (size_t at = 0; at < data.size(); at += chunkSize) source->push(data.substr(at, chunkSize));
  source->finish(end);
  return source;
}

std::shared_ptr<ScriptedSource> ScriptedSource::failure(NPReason reason, std::string why) {
  auto source = std::make_shared<ScriptedSource>();
  // Makes poll skip Open and go straight to End.
  source->failBeforeOpen_ = true;
  source->finish(reason, std::move(why));
  return source;
}

void ScriptedSource::push(std::string_view chunk) {
  {
    std::lock_guard lock(mutex_);
    // An empty chunk is dropped, so a Data event from here carries at least one byte.
    if (finished_ || cancelled_ || chunk.empty()) return;
    chunks_.emplace_back(chunk.begin(), chunk.end());
  }
  // Called once the lock is released, because wake takes the same mutex.
  wake();
}

void ScriptedSource::finish(NPReason reason, std::string why) {
  {
    std::lock_guard lock(mutex_);
    // The first end counts; later calls change neither reason nor text.
    if (finished_) return;
    finished_ = true;
    endReason_ = reason;
    endWhy_ = std::move(why);
  }
  wake();
}

bool ScriptedSource::cancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

size_t ScriptedSource::queuedChunks() const {
  std::lock_guard lock(mutex_);
  return chunks_.size();
}

SourceEvent ScriptedSource::poll() {
  std::lock_guard lock(mutex_);
  SourceEvent event;
  // After a cancel not even an End is delivered.
  if (cancelled_ || endDelivered_) return event;
  if (failBeforeOpen_) {
    endDelivered_ = true;
    event.kind = SourceEvent::Kind::End;
    event.reason = endReason_;
    event.why = endWhy_;
    return event;
  }
  if (!opened_) {
    opened_ = true;
    event.kind = SourceEvent::Kind::Open;
    event.mimeType = mimeType_;
    event.length = length_;
    return event;
  }
  if (!chunks_.empty()) {
    event.kind = SourceEvent::Kind::Data;
    event.data = std::move(chunks_.front());
    chunks_.pop_front();
    return event;
  }
  // Checked after the queue, so chunks pushed before finish are delivered ahead of the End.
  if (finished_) {
    endDelivered_ = true;
    event.kind = SourceEvent::Kind::End;
    event.reason = endReason_;
    event.why = endWhy_;
  }
  return event;
}

void ScriptedSource::cancel() {
  std::lock_guard lock(mutex_);
  cancelled_ = true;
  chunks_.clear();
}

void ScriptedSource::setWake(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
}

void ScriptedSource::wake() {
  std::function<void()> wake;
  {
    std::lock_guard lock(mutex_);
    wake = wake_;
  }
  // Runs on a copy and without the lock, so the function may call poll or setWake itself.
  if (wake) wake();
}

}  // namespace kwm::browser
