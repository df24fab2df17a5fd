#include "images/media_decoder.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#if !defined(__EMSCRIPTEN__)
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}
#endif

#include "platform/sync.h"

namespace kwm::images {

// ---- MediaBytes ----

MediaBytes::MediaBytes() : changed_(plat::CreateEventA(nullptr, plat::FALSE, plat::FALSE, nullptr)) {}

MediaBytes::~MediaBytes() {
  if (changed_) plat::CloseHandle(changed_);
}

bool MediaBytes::append(const uint8_t* bytes, std::size_t count) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (finished_ || count > kMaxBytes - bytes_.size()) return false;
    try {
      bytes_.insert(bytes_.end(), bytes, bytes + count);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  plat::SetEvent(changed_);
  return true;
}

void MediaBytes::finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
  }
  plat::SetEvent(changed_);
}

void MediaBytes::abandon() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    abandoned_ = true;
  }
  plat::SetEvent(changed_);
}

std::size_t MediaBytes::read(uint64_t position, uint8_t* out, std::size_t size) {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (abandoned_) return 0;
      if (position < bytes_.size()) {
        const std::size_t n = std::min<std::size_t>(size, bytes_.size() - static_cast<std::size_t>(position));
        std::memcpy(out, bytes_.data() + position, n);
        return n;
      }
      if (finished_) return 0;
    }
    // Every append, finish and abandon sets the event after its change, so a
    // change made between the check and this wait still ends it.
    plat::WaitForSingleObject(changed_, plat::INFINITE);
  }
}

bool MediaBytes::waitUntilFinished() {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (abandoned_) return false;
      if (finished_) return true;
    }
    plat::WaitForSingleObject(changed_, plat::INFINITE);
  }
}

int64_t MediaBytes::finalSize() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return finished_ ? static_cast<int64_t>(bytes_.size()) : -1;
}

bool MediaBytes::finished() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return finished_;
}

std::size_t MediaBytes::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytes_.size();
}

#if defined(__EMSCRIPTEN__)

// ---- no decoders ----

// The WebAssembly build carries no video decoders (FFmpeg is not built for
// it): every open ends as though the demuxer could not be made, which a video
// image reports as its failed state, and the rest of the world plays on.
MediaDecoder::MediaDecoder() = default;
MediaDecoder::~MediaDecoder() = default;

MediaDecoder::OpenResult MediaDecoder::open(std::shared_ptr<MediaBytes> bytes) {
  bytes_ = std::move(bytes);
  return OpenResult::noContext;
}

MediaDecoder::Step MediaDecoder::next() { return Step::end; }

bool MediaDecoder::seek(int64_t) { return false; }

#else

// ---- the I/O context over MediaBytes ----

int mediaRead(void* opaque, uint8_t* buffer, int size) {
  auto* decoder = static_cast<MediaDecoder*>(opaque);
  if (size <= 0) return 0;
  const std::size_t n = decoder->bytes_->read(decoder->readPosition_, buffer, static_cast<std::size_t>(size));
  if (n == 0) return AVERROR_EOF;
  decoder->readPosition_ += n;
  return static_cast<int>(n);
}

int64_t mediaSeek(void* opaque, int64_t offset, int whence) {
  auto* decoder = static_cast<MediaDecoder*>(opaque);
  const int64_t size = decoder->bytes_->finalSize();
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      // Not known while the file downloads; the demuxers then do without.
      return size >= 0 ? size : AVERROR(ENOSYS);
    case SEEK_SET:
      break;
    case SEEK_CUR:
      offset += static_cast<int64_t>(decoder->readPosition_);
      break;
    case SEEK_END:
      if (size < 0) return AVERROR(ENOSYS);
      offset += size;
      break;
    default:
      return AVERROR(EINVAL);
  }
  if (offset < 0) return AVERROR(EINVAL);
  decoder->readPosition_ = static_cast<uint64_t>(offset);
  return offset;
}

namespace {

// The containers we read. A file of any other kind is not opened, whatever
// FFmpeg could make of it.
constexpr const char* kFormats = "mpeg,mpegvideo,m4v,mov,avi,matroska,ogg,mpegts,flv,wav,mp3";

// Nested opens (a playlist's entries, a reference movie's other files) would
// reach past our stream; every one is refused.
int refuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

constexpr int kIoBufferSize = 32 * 1024;

int64_t toMs(int64_t value, AVRational base) {
  return av_rescale_q_rnd(value, base, AVRational{1, 1000},
                          static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

// FFmpeg's messages would go to the page's standard error; the module writes
// no log.
void quietLog() {
  static const bool once = [] {
    av_log_set_level(AV_LOG_QUIET);
    return true;
  }();
  static_cast<void>(once);
}

}  // namespace

// ---- MediaDecoder ----

MediaDecoder::MediaDecoder() { quietLog(); }

MediaDecoder::~MediaDecoder() {
  closeInput();
  sws_freeContext(scaler_);
  swr_free(&resampler_);
  av_packet_free(&packet_);
  av_frame_free(&frame_);
}

void MediaDecoder::closeInput() {
  avcodec_free_context(&video_);
  avcodec_free_context(&audio_);
  draining_ = nullptr;
  if (format_) avformat_close_input(&format_);
  if (io_) {
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
}

bool MediaDecoder::openInput() {
  readPosition_ = 0;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
  if (!buffer) return false;
  io_ = avio_alloc_context(buffer, kIoBufferSize, 0, this, &mediaRead, nullptr, &mediaSeek);
  if (!io_) {
    av_free(buffer);
    return false;
  }
  format_ = avformat_alloc_context();
  if (!format_) return false;
  format_->pb = io_;
  format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  format_->io_open = &refuseOpen;
  format_->format_whitelist = av_strdup(kFormats);
  format_->protocol_whitelist = av_strdup("none");
  return format_->format_whitelist && format_->protocol_whitelist;
}

MediaDecoder::OpenResult MediaDecoder::open(std::shared_ptr<MediaBytes> bytes) {
  closeInput();
  if (bytes != bytes_) scanned_ = false;
  bytes_ = std::move(bytes);
  if (!bytes_) return OpenResult::sourceFailed;
  packet_ = packet_ ? packet_ : av_packet_alloc();
  frame_ = frame_ ? frame_ : av_frame_alloc();
  if (!packet_ || !frame_ || !openInput()) {
    closeInput();
    return OpenResult::noContext;
  }
  // On failure avformat_open_input frees the context (not our I/O).
  if (avformat_open_input(&format_, nullptr, nullptr, nullptr) < 0) {
    format_ = nullptr;
    closeInput();
    return OpenResult::sourceFailed;
  }
  if (avformat_find_stream_info(format_, nullptr) < 0) {
    closeInput();
    return OpenResult::sourceFailed;
  }
  startUs_ = format_->start_time == AV_NOPTS_VALUE ? 0 : format_->start_time;
  durationMs_ = format_->duration == AV_NOPTS_VALUE || format_->duration < 0
                    ? 0
                    : av_rescale(format_->duration, 1000, AV_TIME_BASE);
  bool identified = false;
  for (unsigned i = 0; i < format_->nb_streams; ++i)
    identified = identified || format_->streams[i]->codecpar->codec_id != AV_CODEC_ID_NONE;
  if (!identified) {
    // A container whose header names no stream we could tell (a file cut
    // before or inside its index) was not read as a video at all.
    closeInput();
    return OpenResult::sourceFailed;
  }
  if (!openStreams()) {
    closeInput();
    return OpenResult::noStreams;
  }
  if (audio_) {
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    swr_free(&resampler_);
    if (swr_alloc_set_opts2(&resampler_, &stereo, AV_SAMPLE_FMT_S16, audioRate_, &audio_->ch_layout,
                            audio_->sample_fmt, audio_->sample_rate, 0, nullptr) < 0 ||
        swr_init(resampler_) < 0) {
      closeInput();
      return OpenResult::noConverter;
    }
  }
  inputEnded_ = false;
  videoDone_ = !video_;
  audioDone_ = !audio_;
  skipBefore_ = 0;
  endTime_ = 0;
  if (!scanned_) {
    scanned_ = true;
    durationMs_ = std::max(durationMs_, scanEnd());
    if (!seek(0)) return OpenResult::sourceFailed;
  }
  return OpenResult::opened;
}

int64_t MediaDecoder::scanEnd() {
  // What a container says of its length is an estimate in some formats (an
  // MPEG system stream stamps only some packets): the packets' own times
  // give the end. Only the demuxer runs; the whole file is in memory.
  int64_t end = 0;
  int64_t delayMs = 0;  // how far a stream's stamps run behind its pictures' times
  while (av_read_frame(format_, packet_) >= 0) {
    const int index = packet_->stream_index;
    if (index == videoStream_ || index == audioStream_) {
      const AVStream* stream = format_->streams[index];
      const AVRational base = stream->time_base;
      int64_t length = toMs(packet_->duration, base);
      if (length <= 0 && index == videoStream_) {
        const AVRational rate = stream->avg_frame_rate;
        length = rate.num > 0 && rate.den > 0 ? av_rescale(1000, rate.den, rate.num) : 0;
      }
      int64_t at = AV_NOPTS_VALUE;
      if (packet_->pts != AV_NOPTS_VALUE) {
        at = toMs(packet_->pts, base);
        if (packet_->dts != AV_NOPTS_VALUE) delayMs = std::max<int64_t>(at - toMs(packet_->dts, base), 0);
      } else if (packet_->dts != AV_NOPTS_VALUE) {
        at = toMs(packet_->dts, base) + delayMs;
      }
      if (at != AV_NOPTS_VALUE) end = std::max(end, at - startUs_ / 1000 + length);
    }
    av_packet_unref(packet_);
  }
  return end;
}

bool MediaDecoder::openStreams() {
  auto openOne = [this](AVMediaType type, int& index) -> AVCodecContext* {
    const AVCodec* codec = nullptr;
    index = av_find_best_stream(format_, type, -1, -1, &codec, 0);
    if (index < 0 || !codec) return index = -1, nullptr;
    const AVCodecParameters* par = format_->streams[index]->codecpar;
    if (type == AVMEDIA_TYPE_VIDEO &&
        (par->width <= 0 || par->height <= 0 || par->width > kMaxSide || par->height > kMaxSide))
      return index = -1, nullptr;
    if (type == AVMEDIA_TYPE_AUDIO &&
        (par->sample_rate < 8000 || par->sample_rate > 192000 || par->ch_layout.nb_channels < 1))
      return index = -1, nullptr;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context) return index = -1, nullptr;
    // One thread: the video's own thread decodes, and a picture at a given
    // time never depends on how a pool of workers was scheduled.
    context->thread_count = 1;
    if (avcodec_parameters_to_context(context, par) < 0 || avcodec_open2(context, codec, nullptr) < 0) {
      avcodec_free_context(&context);
      return index = -1, nullptr;
    }
    return context;
  };
  video_ = openOne(AVMEDIA_TYPE_VIDEO, videoStream_);
  audio_ = openOne(AVMEDIA_TYPE_AUDIO, audioStream_);
  if (audio_) audioRate_ = audio_->sample_rate;
  for (unsigned i = 0; i < format_->nb_streams; ++i) {
    if (static_cast<int>(i) != videoStream_ && static_cast<int>(i) != audioStream_)
      format_->streams[i]->discard = AVDISCARD_ALL;
  }
  return video_ || audio_;
}

int64_t MediaDecoder::frameTime(const AVFrame* frame, int stream) const {
  int64_t pts = frame->best_effort_timestamp;
  if (pts == AV_NOPTS_VALUE) pts = frame->pts;
  if (pts == AV_NOPTS_VALUE) return endTime_;
  const AVRational base = format_->streams[stream]->time_base;
  return toMs(pts, base) - startUs_ / 1000;
}

MediaDecoder::Step MediaDecoder::next() {
  if (!format_) return Step::end;
  for (;;) {
    if (draining_) {
      const int got = avcodec_receive_frame(draining_, frame_);
      if (got == 0) {
        const bool isVideo = draining_ == video_;
        const bool taken = isVideo ? takePicture() : takeSound();
        av_frame_unref(frame_);
        if (taken) return isVideo ? Step::picture : Step::sound;
        continue;
      }
      if (got == AVERROR_EOF) (draining_ == video_ ? videoDone_ : audioDone_) = true;
      draining_ = nullptr;
    }
    if (inputEnded_) {
      if (!videoDone_) {
        draining_ = video_;
        continue;
      }
      if (!audioDone_) {
        draining_ = audio_;
        continue;
      }
      return Step::end;
    }
    const int read = av_read_frame(format_, packet_);
    if (read < 0) {
      // The end, or a file cut short: what the decoders hold still comes out.
      inputEnded_ = true;
      if (video_) avcodec_send_packet(video_, nullptr);
      if (audio_) avcodec_send_packet(audio_, nullptr);
      continue;
    }
    AVCodecContext* target = packet_->stream_index == videoStream_   ? video_
                             : packet_->stream_index == audioStream_ ? audio_
                                                                     : nullptr;
    if (target && avcodec_send_packet(target, packet_) == 0) draining_ = target;
    av_packet_unref(packet_);
  }
}

bool MediaDecoder::takePicture() {
  const int w = frame_->width, h = frame_->height;
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return false;
  const int64_t t = frameTime(frame_, videoStream_);
  int64_t duration = toMs(frame_->pkt_duration, format_->streams[videoStream_]->time_base);
  if (duration <= 0) {
    const AVRational rate = format_->streams[videoStream_]->avg_frame_rate;
    duration = rate.num > 0 && rate.den > 0 ? av_rescale(1000, rate.den, rate.num) : 40;
  }
  endTime_ = std::max(endTime_, t + duration);
  if (t + duration <= skipBefore_) return false;
  if (!scaler_ || w != scalerWidth_ || h != scalerHeight_ || frame_->format != scalerFormat_) {
    sws_freeContext(scaler_);
    scaler_ = sws_getContext(w, h, static_cast<AVPixelFormat>(frame_->format), w, h, AV_PIX_FMT_BGRA,
                             SWS_POINT, nullptr, nullptr, nullptr);
    scalerWidth_ = w;
    scalerHeight_ = h;
    scalerFormat_ = frame_->format;
    if (!scaler_) return false;
  }
  const std::size_t stride = static_cast<std::size_t>(w) * 4;
  try {
    picture_.resize(stride * static_cast<std::size_t>(h));
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Written from the last row up, with a negative stride: the picture's top
  // row lands last, as the pixel store keeps it.
  uint8_t* planes[4] = {picture_.data() + stride * static_cast<std::size_t>(h - 1), nullptr, nullptr,
                        nullptr};
  int strides[4] = {-static_cast<int>(stride), 0, 0, 0};
  if (sws_scale(scaler_, frame_->data, frame_->linesize, 0, h, planes, strides) != h) return false;
  for (std::size_t i = 3; i < picture_.size(); i += 4) picture_[i] = 255;
  width_ = w;
  height_ = h;
  time_ = std::max<int64_t>(t, skipBefore_);
  skipBefore_ = 0;
  return true;
}

bool MediaDecoder::takeSound() {
  if (frame_->nb_samples <= 0 || frame_->sample_rate != audio_->sample_rate) return false;
  const int64_t t = frameTime(frame_, audioStream_);
  const int64_t length = av_rescale(frame_->nb_samples, 1000, frame_->sample_rate);
  endTime_ = std::max(endTime_, t + length);
  if (t < skipBefore_) return false;
  if (!resamplerTakes(*frame_)) return false;
  const int capacity = swr_get_out_samples(resampler_, frame_->nb_samples);
  if (capacity <= 0) return false;
  try {
    sound_.resize(static_cast<std::size_t>(capacity) * 2);
  } catch (const std::bad_alloc&) {
    return false;
  }
  uint8_t* out[1] = {reinterpret_cast<uint8_t*>(sound_.data())};
  const int got = swr_convert(resampler_, out, capacity, const_cast<const uint8_t**>(frame_->extended_data),
                              frame_->nb_samples);
  if (got <= 0) return false;
  sound_.resize(static_cast<std::size_t>(got) * 2);
  time_ = t;
  if (!video_) skipBefore_ = 0;
  return true;
}

bool MediaDecoder::resamplerTakes(const AVFrame& frame) {
  // A stream may change its sample format or its channels from one frame to
  // the next (a damaged or hostile file does): converting with a resampler
  // made for other planes reads planes the frame does not have.
  if (!frame.extended_data || frame.ch_layout.nb_channels < 1) return false;
  AVChannelLayout in{};
  AVSampleFormat format = AV_SAMPLE_FMT_NONE;
  int64_t rate = 0;
  const bool same = resampler_ && av_opt_get_chlayout(resampler_, "in_chlayout", 0, &in) >= 0 &&
                    av_opt_get_sample_fmt(resampler_, "in_sample_fmt", 0, &format) >= 0 &&
                    av_opt_get_int(resampler_, "in_sample_rate", 0, &rate) >= 0 &&
                    av_channel_layout_compare(&in, &frame.ch_layout) == 0 && format == frame.format &&
                    rate == frame.sample_rate;
  av_channel_layout_uninit(&in);
  if (same) return true;
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  AVChannelLayout from{};
  swr_free(&resampler_);
  const bool made =
      av_channel_layout_copy(&from, &frame.ch_layout) >= 0 &&
      swr_alloc_set_opts2(&resampler_, &stereo, AV_SAMPLE_FMT_S16, audioRate_, &from,
                          static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr) >= 0 &&
      swr_init(resampler_) >= 0;
  av_channel_layout_uninit(&from);
  if (!made) swr_free(&resampler_);
  return made;
}

bool MediaDecoder::seek(int64_t ms) {
  if (!format_) return false;
  ms = std::max<int64_t>(ms, 0);
  if (av_seek_frame(format_, -1, startUs_ + ms * 1000, AVSEEK_FLAG_BACKWARD) >= 0) {
    if (video_) avcodec_flush_buffers(video_);
    if (audio_) avcodec_flush_buffers(audio_);
    draining_ = nullptr;
    inputEnded_ = false;
    videoDone_ = !video_;
    audioDone_ = !audio_;
  } else if (open(bytes_) != OpenResult::opened) {
    // A container that cannot seek is read again from its first byte.
    return false;
  }
  if (resampler_) swr_init(resampler_);
  skipBefore_ = ms;
  endTime_ = 0;
  return true;
}

#endif

}  // namespace kwm::images
