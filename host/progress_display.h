// What the host shows of a download in the progress world's named objects:
// the progress bar ("ProgressBarTransform" with the animation "Progress") and
// the error display (the animation "Error", with "AutoAnimation" halted).
//
// Each function takes the world lock itself. Every lookup may fail, and a step
// whose object is missing is skipped, so a world without these objects (any
// world but the progress world) is left as it is.
#pragma once

#include <cstdint>

namespace kwm::scene {
class World;
}

namespace kwm::host {

// A download size is known: the bar is shown and "Progress" is started and
// paused at once at the world's current time.
void showProgressBar(scene::World& world);
// Moves the bar to received out of size bytes (at most its end); nothing for
// size 0.
void showProgress(scene::World& world, uint32_t received, uint32_t size);
// The download or its decoding failed: the bar goes, "Progress" stops,
// "AutoAnimation" goes back to its start and stops, "Error" starts.
void showError(scene::World& world);

}  // namespace kwm::host
