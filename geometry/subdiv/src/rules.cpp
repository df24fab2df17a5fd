#include "subdiv/rules.h"

#include <cmath>
#include <numbers>

#include "core/assert.h"

namespace kwm::subdiv {
namespace {

struct Tables {
  float cos2pi[kTableSize][kTableSize] = {};  // [j][k]
  float sinPi[kTableSize][kTableSize] = {};
  float weight[kTableSize] = {};  // [k], 0 unused

  Tables() {
    constexpr double kPi = std::numbers::pi;
    for (int k = 1; k < kTableSize; ++k) {
      for (int j = 0; j < kTableSize; ++j) {
        cos2pi[j][k] = static_cast<float>(std::cos(2.0 * kPi * j / k));
        sinPi[j][k] = static_cast<float>(std::sin(kPi * j / k));
      }
    }
    for (int k = 1; k < kTableSize; ++k) weight[k] = computeWeight(k, cos2pi[1][k]);
  }

  static float computeWeight(int k, double cosine) {
    const double t = 0.375 + cosine / 4.0;
    const double x = 0.625 - t * t;
    return static_cast<float>((1.0 - x) * k / x);
  }
};

// Filled on first use; the initialisation of a function-local static is
// thread-safe, so worlds on several update threads may race to it.
const Tables& tables() {
  static const Tables t;
  return t;
}

}  // namespace

float cosTable(int j, int k) {
  KWM_ASSERT(j >= 0 && j < kTableSize && k >= 1 && k < kTableSize);
  return tables().cos2pi[j][k];
}

float sinTable(int j, int k) {
  KWM_ASSERT(j >= 0 && j < kTableSize && k >= 1 && k < kTableSize);
  return tables().sinPi[j][k];
}

float vertexWeight(int k) {
  KWM_ASSERT(k >= 1);
  if (k < kTableSize) return tables().weight[k];
  return Tables::computeWeight(k, std::cos(2.0 * std::numbers::pi / k));
}

}  // namespace kwm::subdiv
