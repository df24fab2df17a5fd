// Shared between the packer, the dumper and the importer.
#pragma once

#include <optional>
#include <string>

#include "scene/object_kind.h"

namespace kwm::pack {

// The description's class names ("transform", "mesh", ...) and back; null or
// nullopt for a kind without one.
std::optional<scene::ObjectKind> kindOfClass(const std::string& name);
const char* classOfKind(scene::ObjectKind kind);

}  // namespace kwm::pack
