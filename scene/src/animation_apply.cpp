// World::applyAnimation: a retargeted copy of an animation.
#include <algorithm>
#include <optional>
#include <vector>

#include "loop/locks.h"
#include "scene/animation.h"
#include "scene/animation_url.h"
#include "scene/channel.h"
#include "scene/channel_kinds.h"
#include "scene/world.h"

namespace kwm::scene {
namespace {

// The target name the copy looks for, or nothing when the target is skipped.
std::optional<WideString> retargetedName(const WideString& name, const WideString& find,
                                         const WideString& replace) {
  if (find.empty() && replace.empty()) return name;
  if (find.empty() || replace.empty()) return std::nullopt;
  const std::u16string_view units = name.view();
  const size_t at = units.find(find.view());
  if (at == std::u16string_view::npos) return std::nullopt;
  WideString out(units.substr(0, at));
  out.append(replace.view());
  out.append(units.substr(at + find.size()));
  return out;
}

}  // namespace

int World::applyAnimation(const WideString& source, const WideString& newName, const WideString& find,
                          const WideString& replace, const WideString& startNode) {
  SceneNode* start = startNode.empty() ? sceneRoot() : findSceneNode(startNode);
  Animation* s = findAnimation(source);
  if (!s) return 1;
  if (findAnimation(newName)) return 2;
  std::unique_ptr<WorldObject> made = createObject(s->kind(), newName);
  auto* copy = dynamic_cast<Animation*>(made.get());
  if (!copy) return 3;
  std::unique_ptr<Animation> animation(copy);
  made.release();

  loop::ScopedMutexLock lock(s->lockHandle());
  copy->setAnimEndTime(s->animEndTime());
  copy->setSpeed(s->speed());
  copy->setAnimStartTime(s->animStartTime());
  copy->setLoops(s->loops());
  copy->setAutoStart(s->autoStart());
  copy->setBounce(s->bounce());
  copy->setStartTime(s->startTime());
  for (const AnimationEventMark& e : s->events()) copy->addEvent(e.name, e.time);
  auto* sourceUrl = dynamic_cast<AnimationURL*>(s);
  auto* copyUrl = dynamic_cast<AnimationURL*>(copy);
  if (sourceUrl && copyUrl) sourceUrl->copyStreamSettingsTo(*copyUrl);

  // The walk runs from the last channel and target to the first; the copies
  // are put back in the source's order so that the copy plays exactly as the
  // source does where two channels set one property. newIndex maps each
  // source channel to its copy's position, for the path channels that name
  // channels by index.
  const int channelCount = s->channelCount();
  std::vector<std::unique_ptr<AnimationChannel>> copies(static_cast<size_t>(channelCount));
  bool resolved = false;
  for (int c = channelCount; c-- > 0;) {
    AnimationChannel* original = s->channel(c);
    std::vector<WorldObject*> targets;
    for (int t = original->targetCount(); t-- > 0;) {
      WorldObject* target = original->target(t);
      if (!target) continue;
      const std::optional<WideString> name = retargetedName(target->name(), find, replace);
      if (!name) continue;
      WorldObject* found =
          target->kind() == ObjectKind::material ? findMaterial(*name) : findNodeUnder(start, *name);
      if (found) targets.push_back(found);
    }
    std::reverse(targets.begin(), targets.end());
    if (targets.empty()) continue;
    std::unique_ptr<WorldObject> channelCopy = original->clone();
    auto* cc = dynamic_cast<AnimationChannel*>(channelCopy.get());
    if (!cc) continue;
    channelCopy.release();
    std::unique_ptr<AnimationChannel> owned(cc);
    // A name may resolve to an object the channel cannot animate.
    bool added = false;
    for (WorldObject* target : targets) added = owned->addTarget(target) || added;
    if (!added) continue;
    copies[static_cast<size_t>(c)] = std::move(owned);
    resolved = true;
  }
  if (!resolved) return 4;

  std::vector<int> newIndex(static_cast<size_t>(channelCount), -1);
  int next = 0;
  for (int c = 0; c < channelCount; ++c)
    if (copies[static_cast<size_t>(c)]) newIndex[static_cast<size_t>(c)] = next++;
  for (auto& cc : copies) {
    if (!cc) continue;
    if (auto* path = dynamic_cast<PathChannel*>(cc.get())) {
      const int32_t ref = path->channelIndex();
      const bool inList = ref >= 0 && ref < channelCount;
      path->setReference(inList ? newIndex[static_cast<size_t>(ref)] : -1, path->elementIndex());
    }
    copy->addChannel(std::move(cc));
  }
  animations().push_back(std::move(animation));
  return 0;
}

}  // namespace kwm::scene
