// The module's four standard cursors, loaded from its cursor resources when the
// module is attached and destroyed when it is detached.
//
//   type  resource  picture                 hot spot
//   0     400       arrow                   1, 1
//   1     401       hourglass               16, 16
//   2     402       pointing hand           12, 5
//   3     403       closed, grabbing hand   12, 11
//
// The pictures are resources/cursors.txt, compiled into the module's resources
// by the build.
#pragma once

#include <cstdint>

#include "platform/resource.h"
#include "platform/types.h"

namespace kwm::host {

inline constexpr int32_t kStandardCursorCount = 4;
inline constexpr uint32_t kFirstCursorResource = 400;

// Loads each standard cursor the table has and that is not loaded yet; one
// missing or malformed resource leaves that type without a cursor.
void loadStandardCursors(const plat::ResourceTable& resources);
// Destroys them; no instance may still hold one.
void destroyStandardCursors();
// The cursor of that type, or null for any other type and for one not loaded.
plat::HCURSOR standardCursor(int32_t type);

}  // namespace kwm::host
