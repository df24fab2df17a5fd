// Reading a description's text: nlohmann's parser, with the JSON path of the
// place where it stopped.
#include <cstddef>
#include <string>
#include <vector>

#include "pack.h"

namespace kwm::pack {

namespace {

using nlohmann::json;

// Follows the parser's events only to know where it stands, so that an error
// (a syntax error, or a number beyond a double's range, which the parser
// refuses as out of range rather than as a syntax error) can be given the
// path of the value it met. The frames live on a vector: the text may nest
// far deeper than a stack of calls could.
class PathTracker final : public nlohmann::json_sax<json> {
 public:
  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool start_object(std::size_t) override {
    frames_.push_back({false, false, 0, {}});
    return true;
  }
  bool key(string_t& name) override {
    frames_.back().key = name;
    frames_.back().inEntry = true;
    return true;
  }
  bool end_object() override { return end(); }
  bool start_array(std::size_t) override {
    frames_.push_back({true, false, 0, {}});
    return true;
  }
  bool end_array() override { return end(); }
  bool parse_error(std::size_t position, const std::string& lastToken,
                   const nlohmann::detail::exception& ex) override {
    position_ = position;
    token_ = lastToken;
    outOfRange_ = dynamic_cast<const json::out_of_range*>(&ex) != nullptr;
    what_ = ex.what();
    return false;
  }

  // "$", then "[index]" per array entered and ".key" per object whose entry
  // is being read (an object between two entries adds nothing).
  std::string path() const {
    std::string p = "$";
    for (const Frame& f : frames_) {
      if (f.array) {
        p.push_back('[');
        p.append(std::to_string(f.index));
        p.push_back(']');
      } else if (f.inEntry) {
        p.push_back('.');
        p.append(f.key);
      }
    }
    return p;
  }
  std::size_t position() const { return position_; }
  const std::string& token() const { return token_; }
  bool outOfRange() const { return outOfRange_; }
  const std::string& what() const { return what_; }

 private:
  struct Frame {
    bool array;
    bool inEntry;       // an object's key has come, its value not yet
    std::size_t index;  // of the next entry, in an array
    std::string key;    // of the entry being read, in an object
  };

  // A value ended: an array's index moves on, an object's entry is done.
  bool value() {
    if (frames_.empty()) return true;
    Frame& f = frames_.back();
    if (f.array) {
      ++f.index;
    } else {
      f.inEntry = false;
    }
    return true;
  }
  bool end() {
    frames_.pop_back();
    return value();
  }

  std::vector<Frame> frames_;
  std::size_t position_ = 0;
  std::string token_;
  bool outOfRange_ = false;
  std::string what_;
};

}  // namespace

json parseDescription(const std::vector<uint8_t>& text, const std::string& source) {
  // The path is learned in a pass of its own, which costs a second parse only
  // of texts that are read in full anyway.
  PathTracker tracker;
  if (!json::sax_parse(text.begin(), text.end(), &tracker)) {
    if (tracker.outOfRange())
      throw PackError(kExitDataError, source + ": " + tracker.path() + ": the number " + tracker.token() +
                                          " is beyond the range of a double (byte " +
                                          std::to_string(tracker.position()) + ")");
    throw PackError(kExitDataError, source + ": not JSON: " + tracker.path() + ": " + tracker.what());
  }
  json description = json::parse(text.begin(), text.end(), nullptr, false);
  if (description.is_discarded()) throw PackError(kExitDataError, source + ": not JSON");
  return description;
}

}  // namespace kwm::pack
