// Environment-map tables: the two arctangents of the spherical reflection
// coordinates replaced by look-ups in 128 x 128 tables, built once per process.
#pragma once

#include "core/vec3.h"

namespace kwm::raster {

inline constexpr int kEnvTableSize = 128;

struct EnvironmentTables {
  // longitude[i][j] = atan2(2i/127 - 1, j/64 - 1) / 2pi
  float longitude[kEnvTableSize][kEnvTableSize];
  // latitude[i][j] = atan2(2i/127 - 1, sqrt(j/128)) / pi
  float latitude[kEnvTableSize][kEnvTableSize];
};

// Built on first use (the first pipeline asks for them) and shared afterwards.
const EnvironmentTables& environmentTables();

struct TexCoord {
  float u = 0.0f;
  float v = 0.0f;
};

// Spherical coordinates of a unit direction d: u runs once around the view axis
// (atan2(d.x, -d.y) / 2pi + 0.5), v from straight down to straight up
// (atan2(d.z, |d.xy|) / pi + 0.5). Components are taken to the nearest table
// row and column.
TexCoord environmentCoord(Vec3 d);

}  // namespace kwm::raster
