#include "scene/world_object.h"

#include <atomic>
#include <typeinfo>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "scene/object_factory.h"
#include "scene/payload_fields.h"

namespace kwm::scene {
namespace {

// One counter for the whole process, whichever world or thread creates the
// object; wrapping after 2^32 objects is the only way an id could repeat.
std::atomic<int32_t> gNextObjectId{0};

}  // namespace

WorldObject::WorldObject() : id_(gNextObjectId.fetch_add(1, std::memory_order_relaxed)) {}

WorldObject::~WorldObject() {
  peerLink_.retire();
  if (liveness_) liveness_->alive = false;
}

void WorldObject::visitFields(PayloadFields& v) { static_cast<void>(v); }

bool WorldObject::readPayload(PayloadReader& in, ObjectRefs& refs) { return readFields(*this, in, refs); }

void WorldObject::writePayload(PayloadWriter& out, const RefNumbering& refs) const {
  writeFields(*this, out, refs);
}

std::unique_ptr<WorldObject> WorldObject::clone() const {
  std::unique_ptr<WorldObject> copy = objectFactory().create(kind(), name(), world());
  // The factory makes the class registered for the kind; a class that reports
  // another class's kind gets no copy rather than a copy of the wrong class.
  if (!copy) return nullptr;
  const WorldObject& made = *copy;
  if (typeid(made) != typeid(*this)) return nullptr;
  copyFieldsTo(*copy);
  return copy;
}

std::shared_ptr<const Liveness> WorldObject::liveness() const {
  if (!liveness_) liveness_ = std::make_shared<Liveness>();
  return liveness_;
}

int32_t peekNextObjectId() { return gNextObjectId.load(std::memory_order_relaxed); }

}  // namespace kwm::scene
