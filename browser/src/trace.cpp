/*
 * Collects the call log as text lines, indented by how deeply calls are nested on the writing
 * thread. A begin adds a line and deepens the nesting; the matching end must come from the same
 * thread, as the depth is per thread, and adds the result to that earlier line. The lines are
 * shared by all threads under one mutex.
 */
#include "browser/trace.h"

#include "browser/page.h"

namespace kwm::browser {
namespace {

// Nesting of plug-in and browser calls on this thread.
thread_local int tDepth = 0;

std::string indented(std::string text) { return std::string(2 * static_cast<size_t>(tDepth), ' ') + text; }

std::string_view unindented(std::string_view line) {
  size_t start = line.find_first_not_of(' ');
  return start == std::string_view::npos ? std::string_view{} : line.substr(start);
}

}  // namespace

// Expects the caller to hold the mutex. The rewrite function runs under it and so must not call
// back into the trace.
std::string Trace::rewritten(std::string text) const { return rewrite_ ? rewrite_(std::move(text)) : text; }

void Trace::setRewrite(std::function<std::string(std::string)> rewrite) {
  std::lock_guard lock(mutex_);
  rewrite_ = std::move(rewrite);
}

size_t Trace::begin(std::string text) {
  std::lock_guard lock(mutex_);
  lines_.push_back(indented(rewritten(std::move(text))));
  // Raised after the line is stored, so only what follows is indented: at depth 1 a note starts
  // with two spaces.
  ++tDepth;
  return lines_.size() - 1;
}

void Trace::end(size_t index, std::string_view result) {
  std::lock_guard lock(mutex_);
  --tDepth;
  if (index < lines_.size()) lines_[index] += rewrite_ ? rewrite_(std::string(result)) : std::string(result);
}

void Trace::note(std::string text) {
  std::lock_guard lock(mutex_);
  lines_.push_back(indented(rewritten(std::move(text))));
}

void Trace::streamRefused(Embed&, const StreamInfo& stream, const std::string& why) {
  // Takes no lock itself, since note does.
  note("# stream " + std::to_string(stream.id) + " " + quoted(stream.requested.c_str()) + " refused: " + why);
}

std::vector<std::string> Trace::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

size_t Trace::count(std::string_view prefix) const { return matching(prefix).size(); }

std::vector<std::string> Trace::matching(std::string_view prefix) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const std::string& line : lines_) {
    // Indentation is ignored, so a prefix finds calls at any depth; an empty prefix matches every
    // line.
    std::string_view text = unindented(line);
    if (text.substr(0, prefix.size()) == prefix) out.emplace_back(text);
  }
  return out;
}

void Trace::clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

}  // namespace kwm::browser
