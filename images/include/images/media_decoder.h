// MediaDecoder: a video file's pictures and sound, decoded with FFmpeg from
// bytes we hand it.
//
// The bytes come from a MediaBytes: the video image's own download (the
// browser's stream through the host's download manager) appends to it as it
// arrives, and the decoder reads it through a custom I/O context. FFmpeg
// opens nothing itself: the demuxer is given our context only, every nested
// open a demuxer may ask for (playlists, references to other files) is
// refused, and only the container formats below are probed, so a video file
// can never make the module fetch or read anything the page's origin rules
// did not let through.
//
// Pictures come out as 32-bit blue-green-red-alpha pixels, bottom row first,
// alpha 255; sound as interleaved signed 16-bit stereo at the source's rate.
// Times are milliseconds from the file's start. One decoder is driven by one
// thread; only MediaBytes is shared.
//
//   open -> next ... -> (end) -> seek -> next ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "platform/types.h"

struct AVFormatContext;
struct AVIOContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct SwrContext;

namespace kwm::images {

// A file that grows while it downloads. The writer (the browser's thread)
// appends and finally finishes; the reader (the decoding thread) reads at any
// position and waits for bytes that have not arrived yet, until they come,
// the file is finished or the reader is told to give up.
class MediaBytes {
 public:
  // The largest file kept: the whole file stays in memory so that a looping
  // video reads it again without another download. 1 GiB.
  static constexpr std::size_t kMaxBytes = std::size_t{1} << 30;

  MediaBytes();
  ~MediaBytes();
  MediaBytes(const MediaBytes&) = delete;
  MediaBytes& operator=(const MediaBytes&) = delete;

  // False (and nothing is kept) past kMaxBytes, after finish, or when the
  // memory runs out.
  bool append(const uint8_t* bytes, std::size_t count);
  // No more bytes will come.
  void finish();
  // A reader waiting now or later returns at once with nothing.
  void abandon();

  // Copies up to `size` bytes from `position`; waits while none has arrived
  // there and the file is not finished. 0 at the end of a finished file or
  // once abandoned.
  std::size_t read(uint64_t position, uint8_t* out, std::size_t size);
  // Waits until the file is finished (true) or abandoned (false).
  bool waitUntilFinished();
  // The size once finished; -1 before.
  int64_t finalSize() const;
  bool finished() const;
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::vector<uint8_t> bytes_;
  bool finished_ = false;
  bool abandoned_ = false;
  // Auto-reset: set by every change a waiting reader cares about. A platform
  // event, so that a host waiting for its threads to settle sees a reader
  // that waits for data as idle.
  plat::HANDLE changed_ = nullptr;
};

class MediaDecoder {
 public:
  // How an open ended; the negative values are the video image's states.
  enum class OpenResult : int32_t {
    opened = 1,
    noContext = -1,     // the demuxer's context or our I/O could not be made
    sourceFailed = -2,  // the bytes are no video file we read (or none came)
    noStreams = -3,     // no picture or sound stream could be decoded
    noConverter = -4,   // the picture or sound converter could not be made
  };

  // The largest picture taken, in either direction (a texture of 4096 is the
  // most any renderer of ours keeps).
  static constexpr int kMaxSide = 4096;

  MediaDecoder();
  ~MediaDecoder();
  MediaDecoder(const MediaDecoder&) = delete;
  MediaDecoder& operator=(const MediaDecoder&) = delete;

  // Reads the file's header and sets up the decoders of its best picture and
  // sound streams. May wait for bytes.
  OpenResult open(std::shared_ptr<MediaBytes> bytes);
  bool hasVideo() const { return video_ != nullptr; }
  bool hasAudio() const { return audio_ != nullptr; }
  // The duration in ms: the container's, or the end of its last packet when
  // that lies later (the open reads every packet once for it).
  int64_t durationMs() const { return durationMs_; }
  int audioRate() const { return audioRate_; }

  enum class Step {
    picture,  // picture() holds the next picture, at time()
    sound,    // sound() holds the next block of sound, from time()
    end,      // nothing more until a seek
  };
  // Decodes until the next picture or block of sound. Packets the decoders
  // refuse are skipped; a read error ends the file there.
  Step next();
  int64_t time() const { return time_; }
  // The end of what has been decoded so far: the latest picture's time plus
  // its duration, or the end of the latest sound.
  int64_t endTime() const { return endTime_; }

  int32_t pictureWidth() const { return width_; }
  int32_t pictureHeight() const { return height_; }
  // width x height x 4 bytes.
  std::span<const uint8_t> picture() const { return picture_; }
  // frames x 2 samples.
  std::span<const int16_t> sound() const { return sound_; }

  // Positions the file so that next() returns what lies at or after `ms`
  // (what lies before is decoded and dropped). False when the file cannot be
  // read again; next() then answers end.
  bool seek(int64_t ms);

 private:
  bool openInput();
  void closeInput();
  bool openStreams();
  bool takePicture();
  bool takeSound();
  // Whether the resampler converts what `frame` holds, making it again when
  // the frame's sample format or channels differ from those it was made for.
  bool resamplerTakes(const AVFrame& frame);
  int64_t frameTime(const AVFrame* frame, int stream) const;
  int64_t scanEnd();

  std::shared_ptr<MediaBytes> bytes_;
  uint64_t readPosition_ = 0;
  AVFormatContext* format_ = nullptr;
  AVIOContext* io_ = nullptr;
  AVCodecContext* video_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  int videoStream_ = -1;
  int audioStream_ = -1;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  SwsContext* scaler_ = nullptr;
  SwrContext* resampler_ = nullptr;
  int scalerWidth_ = 0, scalerHeight_ = 0, scalerFormat_ = -1;
  int audioRate_ = 0;
  int64_t startUs_ = 0;
  int64_t durationMs_ = 0;
  bool scanned_ = false;

  // The decoder that may still hold frames for the packet sent last.
  AVCodecContext* draining_ = nullptr;
  bool inputEnded_ = false;
  bool videoDone_ = false;
  bool audioDone_ = false;
  int64_t skipBefore_ = 0;

  int64_t time_ = 0;
  int64_t endTime_ = 0;
  int32_t width_ = 0, height_ = 0;
  std::vector<uint8_t> picture_;
  std::vector<int16_t> sound_;

  friend int mediaRead(void* opaque, uint8_t* buffer, int size);
  friend int64_t mediaSeek(void* opaque, int64_t offset, int whence);
};

}  // namespace kwm::images
