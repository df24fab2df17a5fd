/*
 * Encodes a synthetic video, with an optional tone, and returns the finished container as bytes in
 * memory. writeVideo paints each picture, sends it to the video encoder and lets drain move the
 * resulting packets to the muxer, which writes through the MemoryFile callbacks. Sound is encoded
 * in step with the pictures, using the same frame and packet objects. The header must precede the
 * packets, and both encoders are flushed before the trailer. A failed step clears ok, which skips
 * the remaining encoding but still reaches the cleanup.
 */
#include "video_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace kwm::examples {
namespace {

// A seekable file in memory: the MP4 muxer goes back to fill in its index.
struct MemoryFile {
  std::vector<uint8_t> bytes;
  int64_t position = 0;
};

// Overwrites from the current position and grows the vector only when the write passes its end.
// With 100 bytes stored and position 40, writing 8 bytes replaces 40 to 47 and leaves the size
// alone.
int writeBytes(void* opaque, uint8_t* buffer, int size) {
  auto* file = static_cast<MemoryFile*>(opaque);
  const auto end = static_cast<std::size_t>(file->position) + static_cast<std::size_t>(size);
  if (file->bytes.size() < end) file->bytes.resize(end);
  std::memcpy(file->bytes.data() + file->position, buffer, static_cast<std::size_t>(size));
  file->position += size;
  return size;
}

// AVSEEK_SIZE is a question about the length and must not move the position. A target past the end
// is accepted; the next write then fills the gap with zeros through resize.
int64_t seekBytes(void* opaque, int64_t offset, int whence) {
  auto* file = static_cast<MemoryFile*>(opaque);
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      return static_cast<int64_t>(file->bytes.size());
    case SEEK_SET:
      break;
    case SEEK_CUR:
      offset += file->position;
      break;
    case SEEK_END:
      offset += static_cast<int64_t>(file->bytes.size());
      break;
    default:
      return -1;
  }
  if (offset < 0) return -1;
  file->position = offset;
  return offset;
}

uint8_t clampByte(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// Full-range RGB to the encoders' limited-range YUV.
void toYuv(int r, int g, int b, uint8_t& y, uint8_t& u, uint8_t& v) {
  // Black gives a luma of 16 and white 16 + 219 = 235. The weights in each chroma line sum to
  // zero, so greys land on 128.
  y = clampByte(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255.0);
  u = clampByte(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255.0);
  v = clampByte(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255.0);
}

void paint(const VideoSpec& spec, int index, AVFrame* frame) {
  const int w = spec.width, h = spec.height;
  for (int row = 0; row < h; ++row) {
    for (int col = 0; col < w; ++col) {
      int r, g, b;
      if (spec.pattern == VideoSpec::Pattern::levels) {
        r = g = b = levelOf(index);
      } else {
        static const int kBars[6][3] = {{230, 60, 50},  {240, 200, 40}, {60, 190, 80},
                                        {40, 170, 220}, {90, 80, 210},  {210, 70, 190}};
        // The bars shift left two pixels a frame and wrap around. At width 320 and index 5, column
        // 300 gives 310 * 6 / 320 = 5, while column 319 gives 6, which wraps to bar 0.
        const int bar = ((col + index * 2) * 6 / w) % 6;
        r = kBars[bar][0];
        g = kBars[bar][1];
        b = kBars[bar][2];
        const int sweep = (index * 3) % h;
        if (row >= sweep && row < sweep + std::max(2, h / 12)) r = g = b = 245;
      }
      uint8_t y, u, v;
      toYuv(r, g, b, y, u, v);
      // Rows are addressed through linesize because the encoder's buffers may be padded beyond the
      // picture width.
      frame->data[0][row * frame->linesize[0] + col] = y;
      // Chroma planes have half the resolution both ways; each sample comes from the top left
      // pixel of its 2 x 2 block, without averaging.
      if ((row & 1) == 0 && (col & 1) == 0) {
        frame->data[1][(row / 2) * frame->linesize[1] + col / 2] = u;
        frame->data[2][(row / 2) * frame->linesize[2] + col / 2] = v;
      }
    }
  }
}

// Owns the codec context only. The stream belongs to the format context and goes away with it.
struct Encoder {
  AVCodecContext* context = nullptr;
  AVStream* stream = nullptr;
  ~Encoder() { avcodec_free_context(&context); }
};

// Writes out every packet the encoder has ready. EAGAIN means it wants more input and EOF that it
// is fully flushed, so both count as success. The muxer takes over the packet's reference on each
// write, which lets one packet object serve all calls.
bool drain(AVFormatContext* out, Encoder& enc, AVPacket* packet) {
  for (;;) {
    const int got = avcodec_receive_packet(enc.context, packet);
    if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
    if (got < 0) return false;
    // Every picture lasts one frame; an MP4 would otherwise give the last
    // one no time and its edit list would cut it.
    if (packet->duration == 0 && enc.context->codec_type == AVMEDIA_TYPE_VIDEO) packet->duration = 1;
    // Encoder ticks become stream ticks: at 25 frames a second, a pts of 3 is 10800 in a 1/90000
    // time base.
    av_packet_rescale_ts(packet, enc.context->time_base, enc.stream->time_base);
    packet->stream_index = enc.stream->index;
    if (av_interleaved_write_frame(out, packet) < 0) return false;
  }
}

}  // namespace

// Grey levels run from 30 to 230 in steps of 20 and repeat after 11 frames, so frame 12 gives 50
// again.
int levelOf(int frame) { return 30 + (frame % 11) * 20; }

std::vector<uint8_t> writeVideo(const VideoSpec& spec) {
  av_log_set_level(AV_LOG_QUIET);
  MemoryFile file;
  AVFormatContext* out = nullptr;
  if (avformat_alloc_output_context2(&out, nullptr, spec.container.c_str(), nullptr) < 0 || !out) return {};
  constexpr int kBuffer = 64 * 1024;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kBuffer));
  out->pb = avio_alloc_context(buffer, kBuffer, 1, &file, nullptr, &writeBytes, &seekBytes);
  bool ok = out->pb != nullptr;

  Encoder video, audio;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  ok = ok && frame && packet;

  const AVCodec* vcodec = avcodec_find_encoder(spec.codec == VideoSpec::Codec::mpeg1 ? AV_CODEC_ID_MPEG1VIDEO
                                                                                     : AV_CODEC_ID_MPEG4);
  ok = ok && vcodec && (video.context = avcodec_alloc_context3(vcodec)) != nullptr;
  if (ok) {
    AVCodecContext* c = video.context;
    c->width = spec.width;
    c->height = spec.height;
    c->time_base = AVRational{1, spec.fps};
    c->framerate = AVRational{spec.fps, 1};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->gop_size = spec.keyInterval;
    c->max_b_frames = 0;
    // A fixed fine quantiser: flat pictures come back within a level or two.
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = FF_QP2LAMBDA * 2;
    // Some containers keep the codec headers in their own header instead of in the packets. The
    // flag has to be set before avcodec_open2, which produces those headers.
    if (out->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ok = avcodec_open2(c, vcodec, nullptr) >= 0 && (video.stream = avformat_new_stream(out, nullptr)) &&
         avcodec_parameters_from_context(video.stream->codecpar, c) >= 0;
    // This is only a request: avformat_write_header may choose another time base, which is why
    // drain reads it from the stream for each packet.
    if (ok) video.stream->time_base = c->time_base;
  }
  if (ok && spec.sound) {
    const AVCodec* acodec = avcodec_find_encoder(AV_CODEC_ID_MP2);
    ok = acodec && (audio.context = avcodec_alloc_context3(acodec)) != nullptr;
    if (ok) {
      AVCodecContext* c = audio.context;
      c->sample_fmt = AV_SAMPLE_FMT_S16;
      c->sample_rate = 44100;
      AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
      av_channel_layout_copy(&c->ch_layout, &stereo);
      c->bit_rate = 128000;
      c->time_base = AVRational{1, c->sample_rate};
      if (out->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
      ok = avcodec_open2(c, acodec, nullptr) >= 0 && (audio.stream = avformat_new_stream(out, nullptr)) &&
           avcodec_parameters_from_context(audio.stream->codecpar, c) >= 0;
      if (ok) audio.stream->time_base = c->time_base;
    }
  }
  ok = ok && avformat_write_header(out, nullptr) >= 0;

  int64_t samplesDone = 0;
  const int64_t samplesTotal = audio.context ? int64_t{spec.frames} * 44100 / spec.fps : 0;
  for (int i = 0; ok && i < spec.frames; ++i) {
    // The frame is shared with the sound loop, so its previous contents are dropped and a new
    // buffer is allocated; the encoder may still hold a reference to the old one.
    av_frame_unref(frame);
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = spec.width;
    frame->height = spec.height;
    ok = av_frame_get_buffer(frame, 0) >= 0;
    if (!ok) break;
    paint(spec, i, frame);
    frame->pts = i;
    ok = avcodec_send_frame(video.context, frame) >= 0 && drain(out, video, packet);
    // Sound up to the end of this picture.
    const int64_t until = int64_t{i + 1} * 44100 / spec.fps;
    // Only whole audio frames that end by this picture's end are sent. With 1152 samples a frame
    // and 25 pictures a second, the first picture's limit of 1764 admits one frame and the
    // second's 3528 admits two more.
    while (ok && audio.context && samplesDone + audio.context->frame_size <= std::max(until, samplesDone)) {
      av_frame_unref(frame);
      frame->format = AV_SAMPLE_FMT_S16;
      frame->sample_rate = 44100;
      frame->nb_samples = audio.context->frame_size;
      AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
      av_channel_layout_copy(&frame->ch_layout, &stereo);
      ok = av_frame_get_buffer(frame, 0) >= 0;
      if (!ok) break;
      auto* samples = reinterpret_cast<int16_t*>(frame->data[0]);
      for (int s = 0; s < frame->nb_samples; ++s) {
        // Time counts from the start of the sound, not of the frame, so the sine continues without
        // a click between frames.
        const double t = static_cast<double>(samplesDone + s) / 44100.0;
        const auto value = static_cast<int16_t>(std::lround(8000.0 * std::sin(2.0 * M_PI * 440.0 * t)));
        samples[2 * s] = samples[2 * s + 1] = value;
      }
      frame->pts = samplesDone;
      samplesDone += frame->nb_samples;
      ok = avcodec_send_frame(audio.context, frame) >= 0 && drain(out, audio, packet);
    }
  }
  static_cast<void>(samplesTotal);
  // A null frame tells the encoder that input has ended, and drain then collects what it still
  // held back.
  if (ok) ok = avcodec_send_frame(video.context, nullptr) >= 0 && drain(out, video, packet);
  if (ok && audio.context) ok = avcodec_send_frame(audio.context, nullptr) >= 0 && drain(out, audio, packet);
  if (ok) ok = av_write_trailer(out) >= 0;
  if (out->pb) avio_flush(out->pb);

  av_packet_free(&packet);
  av_frame_free(&frame);
  if (out->pb) {
    // The buffer is freed through the context because the library may have replaced the one
    // allocated above, and avio_context_free does not release it. Both must go before the format
    // context that holds the pointer.
    av_freep(&out->pb->buffer);
    avio_context_free(&out->pb);
  }
  avformat_free_context(out);
  return ok ? file.bytes : std::vector<uint8_t>{};
}

}  // namespace kwm::examples
