/*
 * Plugs SDL's queued audio into the platform's sound output through four plain functions. The
 * constructor registers them, and the platform then opens, writes, flushes and closes streams
 * through them. The stream handle is the SDL device id itself, so they keep no state of their own.
 */
#include "sdl_audio.h"

#include <SDL.h>

#include <cstdint>

#include "platform/audio.h"

namespace kwm::view {
namespace {

void* openDevice(void*, int rate, int channels) {
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_S16SYS;
  want.channels = static_cast<Uint8>(channels);
  want.samples = 1024;
  // No callback: the stream queues what it is given.
  SDL_AudioSpec got{};
  // With no changes allowed, SDL converts for the hardware itself, so queued samples keep the
  // requested format.
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
  if (device == 0) return nullptr;
  // SDL opens devices paused; queued sound would not play without this.
  SDL_PauseAudioDevice(device, 0);
  return reinterpret_cast<void*>(static_cast<uintptr_t>(device));
}

SDL_AudioDeviceID deviceOf(void* stream) {
  return static_cast<SDL_AudioDeviceID>(reinterpret_cast<uintptr_t>(stream));
}

void writeDevice(void*, void* stream, const int16_t* samples, std::size_t frames) {
  // The platform's streams are stereo: two samples of two bytes a frame.
  SDL_QueueAudio(deviceOf(stream), samples, static_cast<Uint32>(frames * 2 * sizeof(int16_t)));
}

void flushDevice(void*, void* stream) { SDL_ClearQueuedAudio(deviceOf(stream)); }

void closeDevice(void*, void* stream) { SDL_CloseAudioDevice(deviceOf(stream)); }

}  // namespace

SdlAudio::SdlAudio() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  plat::AudioBackend backend;
  backend.open = &openDevice;
  backend.write = &writeDevice;
  backend.flush = &flushDevice;
  backend.close = &closeDevice;
  plat::setAudioBackend(&backend);
  ready_ = true;
}

SdlAudio::~SdlAudio() {
  if (!ready_) return;
  // Unregistered first, so that no stream is opened on a subsystem already shut down.
  plat::setAudioBackend(nullptr);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace kwm::view
