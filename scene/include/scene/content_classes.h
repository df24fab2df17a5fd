// Registration of the scene content classes: cameras, lights, ambient lights,
// fog, user-defined property nodes, labels, materials, animations, streamed
// animations and every channel kind (27..54 without 46, 69 and 70).
#pragma once

namespace kwm::scene {

class ObjectFactory;

// Called from registerSceneClasses; calling it again changes nothing.
void registerContentClasses(ObjectFactory& factory);

}  // namespace kwm::scene
