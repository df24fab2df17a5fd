#include "raster/env_map.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace kwm::raster {

namespace {

std::unique_ptr<EnvironmentTables> buildTables() {
  auto t = std::make_unique<EnvironmentTables>();
  for (int i = 0; i < kEnvTableSize; ++i) {
    const float a = 2.0f * static_cast<float>(i) / 127.0f - 1.0f;
    for (int j = 0; j < kEnvTableSize; ++j) {
      const float fj = static_cast<float>(j);
      t->longitude[i][j] = std::atan2(a, fj / 64.0f - 1.0f) / 6.2831855f;
      t->latitude[i][j] = std::atan2(a, std::sqrt(fj / 128.0f)) * 0.31830988f;
    }
  }
  return t;
}

int index(float x) {
  // NaN lands on 0 like any value below the table.
  if (!(x > 0.0f)) return 0;
  return std::min(static_cast<int>(x + 0.5f), kEnvTableSize - 1);
}

}  // namespace

const EnvironmentTables& environmentTables() {
  static const std::unique_ptr<EnvironmentTables> tables = buildTables();
  return *tables;
}

TexCoord environmentCoord(Vec3 d) {
  const EnvironmentTables& t = environmentTables();
  // Row i holds 2i/127 - 1, column j holds j/64 - 1 (longitude) or j/128 as the
  // squared horizontal length (latitude).
  const int lonRow = index((d.x + 1.0f) * 63.5f);
  const int lonCol = index((1.0f - d.y) * 64.0f);
  const int latRow = index((d.z + 1.0f) * 63.5f);
  const int latCol = index((d.x * d.x + d.y * d.y) * 128.0f);
  return {t.longitude[lonRow][lonCol] + 0.5f, t.latitude[latRow][latCol] + 0.5f};
}

}  // namespace kwm::raster
