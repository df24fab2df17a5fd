// A sequence of pictures as one file: an MP4 (H.264), a WebM (VP9) or an
// animated GIF, written through FFmpeg's libraries as the pictures come.
#pragma once

#include <memory>
#include <string>

#include "output.h"

namespace kwm::render {

class AnimationWriter {
 public:
  ~AnimationWriter();
  AnimationWriter(const AnimationWriter&) = delete;
  AnimationWriter& operator=(const AnimationWriter&) = delete;

  // Opens path for pictures of the size, fps apart. Null, with why set, when
  // the file cannot be created or the format's encoder is missing.
  static std::unique_ptr<AnimationWriter> open(const std::string& path, Format format, int width, int height,
                                               double fps, std::string& why);

  // Encodes the next picture (of the size given at open). False, with why
  // set, when encoding or writing fails.
  bool add(const Picture& picture, std::string& why);
  // Flushes the encoder and writes the file's end. False as for add.
  bool finish(std::string& why);

  const std::string& path() const { return path_; }

 private:
  struct State;
  AnimationWriter();
  std::unique_ptr<State> state_;
  std::string path_;
};

}  // namespace kwm::render
