#include "orbit.h"

#include <algorithm>
#include <cmath>

namespace kwm::view {
namespace {

constexpr float kPi = 3.14159265358979f;
// Just short of straight up or down, where the view's up would flip.
constexpr float kPitchLimit = kPi / 2 - 0.01f;
// Each wheel notch nearer takes this part of the distance off.
constexpr float kNotch = 0.9f;

}  // namespace

void Orbit::begin(Drag drag, int x, int y, int height) {
  drag_ = drag;
  lastX_ = x;
  lastY_ = y;
  height_ = std::max(height, 1);
}

bool Orbit::move(int x, int y) {
  if (drag_ == Drag::none) return false;
  const float dx = static_cast<float>(x - lastX_) / static_cast<float>(height_);
  const float dy = static_cast<float>(y - lastY_) / static_cast<float>(height_);
  lastX_ = x;
  lastY_ = y;
  if (drag_ == Drag::turn) {
    // A drag across the embed's height turns the scene half round: the scene
    // follows the pointer, so the eye goes the other way.
    yaw_ = std::remainder(yaw_ - dx * kPi, 2 * kPi);
    pitch_ = std::clamp(pitch_ + dy * kPi, -kPitchLimit, kPitchLimit);
  } else {
    // The scene follows the pointer, about as far as it moves at the pivot.
    panX_ -= dx;
    panY_ += dy;
  }
  return true;
}

void Orbit::wheel(int notches) {
  dolly_ = std::clamp(dolly_ * std::pow(kNotch, static_cast<float>(notches)), 0.01f, 100.0f);
}

void Orbit::reset() {
  yaw_ = pitch_ = panX_ = panY_ = 0;
  dolly_ = 1;
  drag_ = Drag::none;
}

std::vector<std::pair<plat::WPARAM, plat::LPARAM>> Orbit::messages() const {
  using plat::ViewField;
  auto field = [](ViewField f) { return static_cast<plat::WPARAM>(f); };
  if (!enabled_ || !moved()) return {{field(ViewField::apply), plat::viewValue(0.0f)}};
  return {{field(ViewField::hasEye), plat::viewValue(0.0f)},
          {field(ViewField::fovDegrees), plat::viewValue(0.0f)},
          {field(ViewField::yaw), plat::viewValue(yaw_)},
          {field(ViewField::pitch), plat::viewValue(pitch_)},
          {field(ViewField::dolly), plat::viewValue(dolly_)},
          {field(ViewField::panX), plat::viewValue(panX_)},
          {field(ViewField::panY), plat::viewValue(panY_)},
          {field(ViewField::apply), plat::viewValue(1.0f)}};
}

}  // namespace kwm::view
