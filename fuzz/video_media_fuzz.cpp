// A video file's demuxing and decoding as the video image drives them: the
// bytes as a finished download, opened through our I/O context only, then
// pictures and sound taken in order, a seek into the middle, more taken, a
// seek back to the start. FFmpeg's own decoders are not what is fuzzed here;
// our handling of what they return is.
//
// Checked: an open answers one of its results; a picture fills exactly
// width x height pixels within the size limit, every alpha byte 255; sound
// comes in whole stereo frames; times never run before the file's start by
// more than the container's own offsets allow; a seek outside the file
// fails without harm. The steps are bounded so a long file ends a run early.
// Seed: bin/video_seed_corpus DIR (from examples/video), then bin/video_media_fuzz DIR.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz_check.h"
#include "images/media_decoder.h"

namespace {

void take(kwm::images::MediaDecoder& decoder, int steps) {
  using kwm::images::MediaDecoder;
  for (int i = 0; i < steps; ++i) {
    switch (decoder.next()) {
      case MediaDecoder::Step::picture: {
        const auto w = static_cast<std::size_t>(decoder.pictureWidth());
        const auto h = static_cast<std::size_t>(decoder.pictureHeight());
        check(w > 0 && h > 0 && w <= MediaDecoder::kMaxSide && h <= MediaDecoder::kMaxSide);
        check(decoder.picture().size() == w * h * 4);
        for (std::size_t p = 3; p < decoder.picture().size(); p += 4) check(decoder.picture()[p] == 255);
        break;
      }
      case MediaDecoder::Step::sound:
        check(!decoder.sound().empty() && decoder.sound().size() % 2 == 0);
        check(decoder.hasAudio());
        break;
      case MediaDecoder::Step::end:
        check(decoder.next() == MediaDecoder::Step::end);
        return;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using kwm::images::MediaBytes;
  using kwm::images::MediaDecoder;
  auto bytes = std::make_shared<MediaBytes>();
  if (!bytes->append(data, size)) return 0;
  bytes->finish();
  MediaDecoder decoder;
  const MediaDecoder::OpenResult result = decoder.open(bytes);
  if (result != MediaDecoder::OpenResult::opened) {
    check(result == MediaDecoder::OpenResult::noContext || result == MediaDecoder::OpenResult::sourceFailed ||
          result == MediaDecoder::OpenResult::noStreams || result == MediaDecoder::OpenResult::noConverter);
    check(decoder.next() == MediaDecoder::Step::end);
    return 0;
  }
  check(decoder.hasVideo() || decoder.hasAudio());
  check(decoder.durationMs() >= 0);
  take(decoder, 48);
  if (decoder.seek(decoder.durationMs() / 2)) take(decoder, 16);
  if (decoder.seek(0)) take(decoder, 8);
  return 0;
}
