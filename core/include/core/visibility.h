// Thresholds that turn a visibility or opacity fraction into a yes or no.
// Each lies one 1/256 step inside its end of 0..1; both comparisons include the
// threshold itself.
#pragma once

namespace kwm {

inline constexpr float kVisibilityThreshold = 1.0f / 256.0f;  // 0.00390625
inline constexpr float kOpacityThreshold = 255.0f / 256.0f;   // 0.99609375

// A node below the threshold is skipped with its subtree by updates, picking and
// drawing, though it keeps the visibility it was given.
constexpr bool isVisible(float visibility) { return visibility >= kVisibilityThreshold; }
constexpr bool isOpaque(float opacity) { return opacity >= kOpacityThreshold; }

}  // namespace kwm
