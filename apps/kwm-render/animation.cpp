/*
 * Encodes a sequence of equally sized RGBA pictures into an MP4, WebM or GIF file through FFmpeg.
 * Opening sets up container, encoder and frame and writes the file header; each added picture is
 * converted into the one reused frame, stamped with the next picture number and sent to the
 * encoder, whose packets go straight to the container. Finishing flushes the encoder, writes the
 * trailer and closes the file, so it has to come after the last picture. Failures are reported as
 * false or null, with the reason in a string.
 */
#include "animation.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

namespace kwm::render {
namespace {

std::string avError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// GIF pictures use one fixed palette of 6 x 7 x 6 levels (252 colours, green
// finest, as the eye sees it): every picture of a sequence maps the same
// colour to the same index, so a still part of the picture stays still.
constexpr int kRed = 6, kGreen = 7, kBlue = 6;

// Rounds a byte to the nearest of the levels, 0 to levels - 1. With 6 levels, 127 gives (635 +
// 127) / 255 = 2 and 128 gives (640 + 127) / 255 = 3.
uint8_t level(int value, int levels) { return static_cast<uint8_t>((value * (levels - 1) + 127) / 255); }
// The way back, also rounded: index 3 of 6 gives (765 + 2) / 5 = 153, which level() maps to 3
// again.
uint8_t byteOf(int index, int levels) {
  return static_cast<uint8_t>((index * 255 + (levels - 1) / 2) / (levels - 1));
}

}  // namespace

// Owns the FFmpeg objects of one output file. Everything starts out null, so open() can give up
// after any step and leave the cleanup to the destructor. The stream belongs to the container and
// is not freed by itself.
struct AnimationWriter::State {
  Format format = Format::mp4;
  int width = 0;
  int height = 0;
  AVFormatContext* container = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* scaler = nullptr;
  std::vector<uint8_t> padded;
  // The next picture's timestamp, counted in units of the codec's time base, where one unit is one
  // picture.
  int64_t next = 0;
  bool headerWritten = false;
  bool finished = false;

  ~State() {
    sws_freeContext(scaler);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    if (container) {
      // The file handle hangs on the container, so it is closed before the container is freed.
      // After a completed finish() it is already null and closing does nothing.
      if (!(container->oformat->flags & AVFMT_NOFILE)) avio_closep(&container->pb);
      avformat_free_context(container);
    }
  }

  // Sends a frame (null: the end) and writes every packet the encoder has.
  bool drain(AVFrame* input, std::string& why) {
    int code = avcodec_send_frame(codec, input);
    if (code < 0) {
      why = "the encoder refused a picture: " + avError(code);
      return false;
    }
    for (;;) {
      code = avcodec_receive_packet(codec, packet);
      // EAGAIN means the encoder wants another picture first, EOF that it is fully flushed; both
      // end the round well. Reading until then also leaves room for the next frame to be accepted.
      if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
      if (code < 0) {
        why = "the encoder failed: " + avError(code);
        return false;
      }
      // Writing the header may change the stream's time base, so timestamps are converted here.
      // From 1/25 to 1/12800, for example, picture 3 becomes 1536.
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      code = av_interleaved_write_frame(container, packet);
      av_packet_unref(packet);
      if (code < 0) {
        why = "cannot write: " + avError(code);
        return false;
      }
    }
  }
};

AnimationWriter::AnimationWriter() : state_(std::make_unique<State>()) {}
// Defined here because deleting State needs its complete type. Destruction frees everything but
// writes no trailer; that takes finish().
AnimationWriter::~AnimationWriter() = default;

std::unique_ptr<AnimationWriter> AnimationWriter::open(const std::string& path, Format format, int width,
                                                       int height, double fps, std::string& why) {
  // FFmpeg speaks only of its failures; what they mean is told by the caller.
  av_log_set_level(AV_LOG_ERROR);
  std::unique_ptr<AnimationWriter> writer(new AnimationWriter());
  writer->path_ = path;
  State& s = *writer->state_;
  s.format = format;
  s.width = width;
  s.height = height;
  const char* container = format == Format::mp4 ? "mp4" : format == Format::webm ? "webm" : "gif";
  // The container is named outright, so the path's extension does not choose it.
  if (int code = avformat_alloc_output_context2(&s.container, nullptr, container, path.c_str()); code < 0) {
    why = std::string("no ") + container + " writer: " + avError(code);
    return nullptr;
  }
  const AVCodec* encoder = nullptr;
  if (format == Format::mp4) {
    encoder = avcodec_find_encoder_by_name("libx264");
    if (!encoder) encoder = avcodec_find_encoder(AV_CODEC_ID_H264);
  } else if (format == Format::webm) {
    encoder = avcodec_find_encoder_by_name("libvpx-vp9");
    if (!encoder) encoder = avcodec_find_encoder(AV_CODEC_ID_VP9);
  } else {
    encoder = avcodec_find_encoder(AV_CODEC_ID_GIF);
  }
  if (!encoder) {
    why = std::string("FFmpeg has no encoder for ") + formatName(format);
    return nullptr;
  }
  s.codec = avcodec_alloc_context3(encoder);
  s.stream = avformat_new_stream(s.container, nullptr);
  s.frame = av_frame_alloc();
  s.packet = av_packet_alloc();
  if (!s.codec || !s.stream || !s.frame || !s.packet) {
    why = "out of memory";
    return nullptr;
  }
  // H.264 in 4:2:0 wants even sizes: an odd picture gets its last column or
  // row once more. VP9 and GIF take any size.
  const bool video = format != Format::gif;
  const bool even = format == Format::mp4;
  // Rounds up to even: 641 becomes 642, and 640 stays 640.
  s.codec->width = even ? (width + 1) & ~1 : width;
  s.codec->height = even ? (height + 1) & ~1 : height;
  s.codec->pix_fmt = video ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_PAL8;
  // The rate becomes a fraction with terms up to 100000, so 29.97 is 2997/100. Its inverse is the
  // time base.
  const AVRational rate = av_d2q(fps, 100000);
  s.codec->time_base = av_inv_q(rate);
  s.codec->framerate = rate;
  s.codec->gop_size = 25;
  // Such containers keep the codec's setup data in their own header. The flag has to be set before
  // the encoder is opened.
  if (s.container->oformat->flags & AVFMT_GLOBALHEADER) s.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  if (format == Format::mp4) {
    av_dict_set(&options, "crf", "18", 0);
    av_dict_set(&options, "preset", "fast", 0);
  } else if (format == Format::webm) {
    av_dict_set(&options, "crf", "28", 0);
    av_dict_set(&options, "b", "0", 0);
    av_dict_set(&options, "deadline", "good", 0);
    av_dict_set(&options, "cpu-used", "4", 0);
  }
  int code = avcodec_open2(s.codec, encoder, &options);
  // After opening, the dictionary holds just the options the encoder did not know, as a fallback
  // encoder may not; they are dropped without an error.
  av_dict_free(&options);
  if (code < 0) {
    why = std::string("cannot start the ") + encoder->name + " encoder: " + avError(code);
    return nullptr;
  }
  // Done after opening the encoder, which fills in its setup data, and before the header that
  // stores it.
  avcodec_parameters_from_context(s.stream->codecpar, s.codec);
  s.stream->time_base = s.codec->time_base;
  s.stream->avg_frame_rate = rate;
  if (!(s.container->oformat->flags & AVFMT_NOFILE)) {
    if (code = avio_open(&s.container->pb, path.c_str(), AVIO_FLAG_WRITE); code < 0) {
      why = "cannot create it: " + avError(code);
      return nullptr;
    }
  }
  if (code = avformat_write_header(s.container, nullptr); code < 0) {
    why = "cannot write its header: " + avError(code);
    return nullptr;
  }
  s.headerWritten = true;
  s.frame->format = s.codec->pix_fmt;
  s.frame->width = s.codec->width;
  s.frame->height = s.codec->height;
  if (code = av_frame_get_buffer(s.frame, 0); code < 0) {
    why = "out of memory: " + avError(code);
    return nullptr;
  }
  if (video) {
    // Source and target sizes are equal, so this only converts colours and reduces the chroma
    // planes. GIF needs no scaler.
    s.scaler = sws_getContext(s.codec->width, s.codec->height, AV_PIX_FMT_RGBA, s.codec->width,
                              s.codec->height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!s.scaler) {
      why = "no colour conversion to YUV";
      return nullptr;
    }
  }
  return writer;
}

bool AnimationWriter::add(const Picture& picture, std::string& why) {
  State& s = *state_;
  if (picture.width != s.width || picture.height != s.height) {
    why = "a picture of another size";
    return false;
  }
  // The encoder may still hold the previous picture's buffer. This gives the frame a buffer of its
  // own when it does, so that queued pictures are not overwritten.
  if (int code = av_frame_make_writable(s.frame); code < 0) {
    why = "out of memory: " + avError(code);
    return false;
  }
  if (s.format == Format::gif) {
    auto* palette = reinterpret_cast<uint32_t*>(s.frame->data[1]);
    for (int i = 0; i < 256; ++i) {
      // Undoes the index formula (r * 7 + g) * 6 + b used below: index 100 gives r 2, g 2, b 4.
      // Entries 252 to 255 are never used by a pixel and are filled with opaque black.
      const int r = i / (kGreen * kBlue), g = i / kBlue % kGreen, b = i % kBlue;
      palette[i] = i < kRed * kGreen * kBlue ? 0xFF000000u | uint32_t{byteOf(r, kRed)} << 16 |
                                                   uint32_t{byteOf(g, kGreen)} << 8 | byteOf(b, kBlue)
                                             : 0xFF000000u;
    }
    for (int y = 0; y < s.height; ++y) {
      const uint8_t* from = picture.rgba.data() + static_cast<size_t>(y) * s.width * 4;
      // Rows lie linesize bytes apart, which may be more than the width.
      uint8_t* to = s.frame->data[0] + static_cast<ptrdiff_t>(y) * s.frame->linesize[0];
      for (int x = 0; x < s.width; ++x, from += 4)
        to[x] = static_cast<uint8_t>((level(from[0], kRed) * kGreen + level(from[1], kGreen)) * kBlue +
                                     level(from[2], kBlue));
    }
  } else {
    const int w = s.codec->width, h = s.codec->height;
    s.padded.resize(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
      // Rows past the picture repeat its last one: with height 3 padded to 4, row 3 reads row 2.
      // The last column is repeated in the same way below.
      const uint8_t* from =
          picture.rgba.data() + static_cast<size_t>(std::min(y, s.height - 1)) * s.width * 4;
      uint8_t* to = s.padded.data() + static_cast<size_t>(y) * w * 4;
      std::memcpy(to, from, static_cast<size_t>(s.width) * 4);
      if (w > s.width) std::memcpy(to + s.width * 4, from + (s.width - 1) * 4, 4);
    }
    const uint8_t* planes[1] = {s.padded.data()};
    const int strides[1] = {w * 4};
    sws_scale(s.scaler, planes, strides, 0, h, s.frame->data, s.frame->linesize);
  }
  s.frame->pts = s.next++;
  return s.drain(s.frame, why);
}

bool AnimationWriter::finish(std::string& why) {
  State& s = *state_;
  if (s.finished) return true;
  // Set before the work, so flushing and trailer are attempted once; later calls return at once.
  s.finished = true;
  // A null frame makes the encoder release the pictures it held back. They have to be written
  // before the trailer, and the encoder takes no more pictures afterwards.
  if (!s.drain(nullptr, why)) return false;
  if (int code = av_write_trailer(s.container); code < 0) {
    why = "cannot write its end: " + avError(code);
    return false;
  }
  if (!(s.container->oformat->flags & AVFMT_NOFILE)) {
    // Closing writes out buffered bytes, so a full disk may show only here. The destructor would
    // have no way to report it.
    if (int code = avio_closep(&s.container->pb); code < 0) {
      why = "cannot write: " + avError(code);
      return false;
    }
  }
  return true;
}

}  // namespace kwm::render
