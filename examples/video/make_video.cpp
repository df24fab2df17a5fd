// make_video FILE [--showcase]: writes a small test video. With --showcase,
// the showcase's screen: 320 x 180 MPEG-1 colour bars, 4 s at 25 frames a
// second, with a tone.
#include <cstdio>
#include <cstring>
#include <fstream>

#include "video_writer.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_video FILE [--showcase]\n");
    return 2;
  }
  kwm::examples::VideoSpec spec;
  if (argc > 2 && std::strcmp(argv[2], "--showcase") == 0) {
    spec.width = 320;
    spec.height = 180;
    spec.frames = 100;
    spec.sound = true;
    spec.pattern = kwm::examples::VideoSpec::Pattern::bars;
    spec.keyInterval = 25;
  }
  const std::vector<uint8_t> bytes = kwm::examples::writeVideo(spec);
  if (bytes.empty()) {
    std::fprintf(stderr, "make_video: the encoders or the muxer are missing\n");
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return out ? 0 : 1;
}
