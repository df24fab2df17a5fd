// video_seed_corpus DIR: the test videos (MPEG-1 system stream, MPEG-4 in
// MP4 and AVI, one with sound) as the seed corpus of fuzz/video_media_fuzz.
#include <cstdio>
#include <fstream>
#include <string>

#include "video_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: video_seed_corpus DIR\n");
    return 2;
  }
  using kwm::examples::VideoSpec;
  struct Seed {
    const char* name;
    VideoSpec::Codec codec;
    const char* container;
    bool sound;
  };
  // Each row pairs a codec with a container name that writeVideo passes to the muxer lookup; the
  // file extension plays no part in that choice.
  const Seed seeds[] = {{"mpeg1.mpg", VideoSpec::Codec::mpeg1, "mpeg", false},
                        {"mpeg1-sound.mpg", VideoSpec::Codec::mpeg1, "mpeg", true},
                        {"mpeg4.mp4", VideoSpec::Codec::mpeg4, "mp4", false},
                        {"mpeg4.avi", VideoSpec::Codec::mpeg4, "avi", false}};
  for (const Seed& s : seeds) {
    VideoSpec spec;
    spec.codec = s.codec;
    spec.container = s.container;
    spec.sound = s.sound;
    // Six tiny pictures keep each seed small.
    spec.frames = 6;
    spec.width = 32;
    spec.height = 24;
    const auto bytes = kwm::examples::writeVideo(spec);
    // An empty result means encoding or muxing failed. The run stops there, and seeds already
    // written stay in the directory.
    if (bytes.empty()) return 1;
    std::ofstream out(std::string(argv[1]) + "/" + s.name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A file that could not be opened is also caught here, because writing to it leaves the stream
    // failed.
    if (!out) return 1;
  }
  return 0;
}
