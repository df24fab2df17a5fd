// Shared between the packer, the dumper and the importer.
#pragma once

#include <numbers>
#include <optional>
#include <string>

#include "scene/object_factory.h"
#include "scene/object_kind.h"

namespace kwm::pack {

// Descriptions and listings give angles in degrees; transforms keep radians.
inline constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

// The description's class names ("transform", "mesh", ...) and back; null or
// nullopt for a kind without one.
std::optional<scene::ObjectKind> kindOfClass(const std::string& name);
const char* classOfKind(scene::ObjectKind kind);
// Whether the engine lists the class's payload field by field (its
// visitFields), which the builder and --dump then walk; the meshes, with
// their faces, and the channels, with their keys, are still described in
// payload_schema.h.
bool hasFieldList(scene::ObjectKind kind);
// The module's classes, registered in the process's object factory on first
// use: the packer's check of each payload, and the field lists the builder and
// --dump walk.
const scene::ObjectFactory& engineClasses();

}  // namespace kwm::pack
