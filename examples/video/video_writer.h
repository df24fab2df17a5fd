// Small video files made with FFmpeg's own encoders, for the tests, the
// benchmark, the fuzz corpus and the showcase. Never part of the module.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kwm::examples {

struct VideoSpec {
  enum class Codec { mpeg1, mpeg4 };
  // What each frame shows.
  enum class Pattern {
    levels,  // the whole picture one grey level, levelOf(frame), so a test can tell frames apart
    bars,    // colour bars drifting sideways and a white bar sweeping down
  };
  Codec codec = Codec::mpeg1;
  // An FFmpeg muxer name: "mpeg" (MPEG-1 system stream), "mp4", "avi".
  std::string container = "mpeg";
  int width = 64;
  int height = 48;
  // MPEG-1 takes only the standard rates (24, 25, 30, ...).
  int fps = 25;
  int frames = 10;
  // A 440 Hz tone in MPEG audio layer II beside the pictures.
  bool sound = false;
  Pattern pattern = Pattern::levels;
  // Frames between key frames.
  int keyInterval = 5;
};

// The grey level (0..255) of frame i of a levels video: 30, 50, 70, ...
// wrapping before white.
int levelOf(int frame);

// The file's bytes; empty when an encoder or muxer is missing.
std::vector<uint8_t> writeVideo(const VideoSpec& spec);

}  // namespace kwm::examples
