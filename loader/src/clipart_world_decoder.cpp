/*
 * Sets up the stream decoder for clipart sub-worlds, passing false for installAtOnce so
 * installation is not requested at finish.
 */
#include "loader/clipart_world_decoder.h"

namespace kwm::loader {

ClipartWorldDecoder::ClipartWorldDecoder(scene::World& world, scene::DownloadTracker& tracker,
                                         const scene::ObjectFactory& factory)
    : WorldStreamDecoder(world, tracker, false, factory) {}

}  // namespace kwm::loader
