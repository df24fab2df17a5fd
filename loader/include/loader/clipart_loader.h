// The loader's side of clipart: reading a clipart's world file with a
// ClipartWorldDecoder and handing the installed sub-world's content to the
// clipart (scene/sub_world_loader.h says why the scene model asks the loader).
#pragma once

#include "scene/clipart.h"
#include "scene/sub_world_loader.h"
#include "scene/world.h"

namespace kwm::loader {

// Makes the loader the process's sub-world loader (scene::setSubWorldLoader).
// The module's attach step calls it, with registerRecordClasses; calling it
// again changes nothing.
void installClipartLoader();

// The clipart's install, once the sub-world has been installed, under both
// worlds' locks (the containing world's first):
// 1. the clipart drops what it adopted before;
// 2. for each child of the sub-world's scene root, from the last to the
//    first: a general transform (kind 56 itself, not its subclasses) hands
//    each of its children, in child order, to the clipart, and every channel
//    of the sub-world's animations that targets the transform is released;
//    the child is released either way;
// 3. the sub-world's scene root is released;
// 4. the sub-world's materials, images and animations, each list taken from
//    its end, join the containing world's lists (so they arrive there in
//    reverse file order) and are remembered by the clipart.
// Reporting that the content is in place is the clipart's, after the locks
// are released.
void adoptSubWorld(scene::Clipart& clipart, scene::World& subWorld);

}  // namespace kwm::loader
