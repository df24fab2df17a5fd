#include "images/image_shadow_map.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <utility>

#include "core/vec3.h"
#include "scene/camera.h"
#include "scene/general_transform.h"
#include "scene/group_node.h"
#include "scene/light.h"
#include "scene/material.h"
#include "scene/payload_fields.h"
#include "scene/world.h"

namespace kwm::images {

using scene::ObjectKind;

// --- The arithmetic ------------------------------------------------------------------

int32_t shadowDensity(float brightness) {
  const float d = brightness * 128.0f;
  if (!(d > 0.0f)) return 0;
  return d >= 255.0f ? 255 : static_cast<int32_t>(d);
}

void accumulateShadow(std::span<uint8_t> acc, std::span<const uint8_t> alpha, int32_t density, bool first) {
  const std::size_t n = std::min(acc.size(), alpha.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int32_t lit = int32_t{alpha[i]} * density / 256;
    acc[i] = static_cast<uint8_t>(first ? lit : 255 - (255 - lit) * (255 - int32_t{acc[i]}) / 256);
  }
}

int32_t blurWeight(int32_t radius, int32_t distance) {
  if (distance < 0) distance = -distance;
  if (distance > radius) return 0;
  const int32_t n = (radius + 3) / 2;
  return distance == 0 ? n : std::min(n, radius - distance + 1);
}

int32_t blurTotal(int32_t radius) {
  int32_t total = blurWeight(radius, 0);
  for (int32_t d = 1; d <= radius; ++d) total += 2 * blurWeight(radius, d);
  return total;
}

namespace {

// A position beyond either end reflected back into 0..n-1, as often as it
// takes (a radius wider than the picture folds more than once); the edge
// pixel is the mirror, so a reflected share lands where its own side would.
int32_t mirrored(int32_t i, int32_t n) {
  const int32_t period = 2 * n;
  i %= period;
  if (i < 0) i += period;
  return i < n ? i : period - 1 - i;
}

// One pass of the blur over `count` lines of `length` values, a line's values
// `step` apart and successive lines `lineStep` apart.
void blurPass(std::span<uint8_t> picture, int32_t count, int32_t length, std::ptrdiff_t step,
              std::ptrdiff_t lineStep, int32_t radius, std::span<const int32_t> weights, int32_t total,
              std::vector<int32_t>& line) {
  line.assign(static_cast<std::size_t>(length), 0);
  for (int32_t l = 0; l < count; ++l) {
    uint8_t* base = picture.data() + l * lineStep;
    std::fill(line.begin(), line.end(), 0);
    for (int32_t i = 0; i < length; ++i) {
      const int32_t value = base[i * step];
      if (value == 0) continue;
      for (int32_t d = -radius; d <= radius; ++d) {
        const int32_t share = value * weights[static_cast<std::size_t>(d < 0 ? -d : d)] / total;
        line[static_cast<std::size_t>(mirrored(i + d, length))] += share;
      }
    }
    for (int32_t i = 0; i < length; ++i) base[i * step] = static_cast<uint8_t>(std::min(line[i], 255));
  }
}

}  // namespace

void blurShadow(std::span<uint8_t> picture, int32_t width, int32_t height, int32_t radius,
                std::vector<int32_t>& scratch) {
  if (radius <= 0 || width <= 0 || height <= 0) return;
  if (picture.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) return;
  std::vector<int32_t> weights(static_cast<std::size_t>(radius) + 1);
  for (int32_t d = 0; d <= radius; ++d) weights[static_cast<std::size_t>(d)] = blurWeight(radius, d);
  const int32_t total = blurTotal(radius);
  // Down the columns, then along the rows.
  blurPass(picture, width, height, width, 1, radius, weights, total, scratch);
  blurPass(picture, height, width, 1, width, radius, weights, total, scratch);
}

// --- The image -----------------------------------------------------------------------

ImageShadowMap::~ImageShadowMap() = default;

void ImageShadowMap::visitFields(scene::PayloadFields& v) {
  int32_t width = width_, height = height_, blur = blur_;
  if (v.i32("width", width)) setMapWidth(width);
  if (v.i32("height", height)) setMapHeight(height);
  if (v.i32("blur", blur)) setBlur(blur);
  v.boolean("autoUpdate", autoUpdate_);
  if (v.incoming()) pending_ = true;
}

bool ImageShadowMap::setMapWidth(int32_t width) {
  if (width < 0) return false;
  if (width != width_) renderer_.reset();
  width_ = width;
  return true;
}

bool ImageShadowMap::setMapHeight(int32_t height) {
  if (height < 0) return false;
  if (height != height_) renderer_.reset();
  height_ = height;
  return true;
}

bool ImageShadowMap::setBlur(int32_t blur) {
  if (blur < 0) return false;
  blur_ = blur;
  return true;
}

void ImageShadowMap::setShadowPlane(scene::SceneNode* plane) {
  if (plane && plane->kind() == ObjectKind::shadowPlane) plane_ = scene::ObjectRef<scene::SceneNode>(plane);
}

ImageShadowMap::PlaneChange ImageShadowMap::assignShadowPlane(scene::SceneNode* plane) {
  if (!plane) return PlaneChange::none;
  if (plane->kind() != ObjectKind::shadowPlane) return PlaneChange::notAPlane;
  plane_ = scene::ObjectRef<scene::SceneNode>(plane);
  pending_ = true;
  return PlaneChange::done;
}

void ImageShadowMap::copyFieldsTo(scene::WorldObject& copy) const {
  Image::copyFieldsTo(copy);
  auto& map = static_cast<ImageShadowMap&>(copy);
  map.width_ = width_;
  map.height_ = height_;
  map.blur_ = blur_;
  map.autoUpdate_ = autoUpdate_;
  map.pending_ = true;
}

namespace {

// What the pass changes in the scene, so that all of it can be put back.
class ScenePassState {
 public:
  explicit ScenePassState(scene::World& world) : world_(world), camera_(world.currentCameraNode()) {}
  ScenePassState(const ScenePassState&) = delete;
  ScenePassState& operator=(const ScenePassState&) = delete;

  // Everything back as it was, and the temporary nodes released.
  ~ScenePassState() {
    for (auto& [node, visibility] : hidden_) node->setVisibility(visibility);
    for (const Strengths& s : strengths_) {
      s.material->setReflectionMapStrength(s.reflection);
      s.material->setBumpMapStrength(s.bump);
    }
    world_.setCurrentCamera(camera_);
    if (holder_ && transform_) {
      for (int i = holder_->childCount() - 1; i >= 0; --i) {
        if (holder_->child(i) == transform_) {
          holder_->removeChild(i);
          break;
        }
      }
    }
  }

  // Step 1: "ShadowCamera" under "ShadowCameraTransform", a new last child of
  // `holder`, made the current camera. False when the nodes cannot be made
  // or the holder's tree has no room for them.
  bool addCamera(scene::GroupNode& holder) {
    std::unique_ptr<scene::WorldObject> t =
        world_.createObject(ObjectKind::generalTransform, WideString::fromUtf8("ShadowCameraTransform"));
    std::unique_ptr<scene::WorldObject> c =
        world_.createObject(ObjectKind::camera, WideString::fromUtf8("ShadowCamera"));
    auto* transform = dynamic_cast<scene::GeneralTransform*>(t.get());
    auto* camera = dynamic_cast<scene::Camera*>(c.get());
    if (!transform || !camera) return false;
    camera->setNormalizeAspect(false);
    c.release();
    if (!transform->addChild(std::unique_ptr<scene::SceneNode>(camera))) return false;
    t.release();
    if (!holder.addChild(std::unique_ptr<scene::SceneNode>(transform))) return false;
    holder_ = &holder;
    transform_ = transform;
    shadowCamera_ = camera;
    world_.setCurrentCamera(camera);
    return true;
  }

  // Step 2: the casting lights in scene order; shadow planes and labels hidden.
  void walk(scene::SceneNode& node, std::vector<const scene::Light*>& lights) {
    const ObjectKind kind = node.kind();
    if (kind == ObjectKind::light) {
      const auto& light = static_cast<const scene::Light&>(node);
      if (light.shadowCaster() && light.brightness() > 0.0f) lights.push_back(&light);
    } else if (kind == ObjectKind::shadowPlane || kind == ObjectKind::label) {
      hidden_.emplace_back(&node, node.visibility());
      node.setVisibility(0.0f);
    }
    for (int i = 0; i < node.childCount(); ++i)
      if (scene::SceneNode* child = node.child(i)) walk(*child, lights);
  }

  // Step 3: no reflections and no bumps, which would add light the coverage
  // must not see.
  void flattenMaterials() {
    for (const std::unique_ptr<scene::WorldObject>& object : world_.materials()) {
      auto* m = dynamic_cast<scene::Material*>(object.get());
      if (!m) continue;
      strengths_.push_back({m, m->reflectionMapStrength(), m->bumpMapStrength()});
      m->setReflectionMapStrength(0.0f);
      m->setBumpMapStrength(0.0f);
    }
  }

  scene::GeneralTransform* transform() const { return transform_; }
  scene::Camera* camera() const { return shadowCamera_; }

 private:
  struct Strengths {
    scene::Material* material;
    float reflection;
    float bump;
  };
  scene::World& world_;
  scene::SceneNode* camera_;
  scene::GroupNode* holder_ = nullptr;
  scene::GeneralTransform* transform_ = nullptr;
  scene::Camera* shadowCamera_ = nullptr;
  std::vector<std::pair<scene::SceneNode*, float>> hidden_;
  std::vector<Strengths> strengths_;
};

// A store of width x height 32-bit pixels must fit the frame buffer's own
// limit (its byte size in a signed 32-bit header field).
bool storeFits(int32_t width, int32_t height) {
  return int64_t{width} * int64_t{height} * 4 <= int64_t{std::numeric_limits<int32_t>::max()};
}

}  // namespace

bool ImageShadowMap::refresh() {
  if (!pending_ && !autoUpdate_) return false;
  scene::World* w = world();
  scene::SceneNode* plane = plane_.get();
  if (!w || !plane || !w->sceneRoot()) return false;
  auto* holder = dynamic_cast<scene::GroupNode*>(plane->parent());
  if (!holder) return false;
  const int32_t width = width_, height = height_;
  if (!storeFits(width, height)) return false;
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  accumulator_.assign(count, 0);

  {
    ScenePassState pass(*w);
    if (!pass.addCamera(*holder)) return false;
    std::vector<const scene::Light*> lights;
    pass.walk(*w->sceneRoot(), lights);
    pass.flattenMaterials();

    if (!lights.empty() && count > 0) {
      if (!renderer_ || renderer_->world() != w)
        renderer_ = makeOffscreenRenderer(*w, OffscreenUse::shadowMap);
      if (renderer_) renderer_->setSize(width, height);
      coverage_.resize(count);
      const Matrix4 toHolder = holder->worldToLocal();
      for (std::size_t i = 0; i < lights.size(); ++i) {
        const scene::Light& light = *lights[i];
        const Vec3 p = toHolder.transformPoint(light.localToWorld().transformPoint({0.0f, 0.0f, 0.0f}));
        const float x = p.x, y = p.y, z = p.z;
        if (z <= 0.0f) {
          // A light below the plane throws nothing onto it.
          if (i == 0) std::fill(accumulator_.begin(), accumulator_.end(), 0);
          continue;
        }
        // From the light, the plane's unit square fills the view: its half
        // side 0.5 at distance z, the shear taking the square's centre
        // (straight below at -x, -y) to the middle of the picture.
        pass.transform()->setPosition({x, y, z});
        scene::Camera& camera = *pass.camera();
        camera.setFront(0.001f * z);
        camera.setBack(z);
        camera.setZoom(0.5f / z);
        camera.setXShear(-x / z);
        camera.setYShear(-y / z);
        if (!renderer_) continue;
        renderer_->setShadowContext(&light);
        std::fill(coverage_.begin(), coverage_.end(), 0);
        // A frame that could not be drawn covers nothing.
        renderer_->renderAlpha(coverage_);
        accumulateShadow(accumulator_, coverage_, shadowDensity(light.brightness()), i == 0);
      }
      if (renderer_) renderer_->setShadowContext(nullptr);
    }
  }

  // The accumulator holds the light's view top row first, and the map keeps
  // that order: the plane's texture coordinates put the store's first row at
  // the plane's +y edge (texture v = 0), which is the top of the view from
  // above. Stored the other way up, every shadow would lie mirrored across
  // the plane's x axis, away from its caster.
  blurShadow(accumulator_, width, height, blur_, scratch_);
  std::vector<uint8_t> bgra(count * 4, 0);
  for (std::size_t i = 0; i < count; ++i) bgra[i * 4 + 3] = accumulator_[i];
  setPixels(width, height, std::move(bgra), 32);
  setAvailable(true);
  setChanged(true);
  pixelsChanged();
  pending_ = false;
  return true;
}

void refreshShadowMaps(scene::World& world) {
  // By index: a refresh files nothing in the image list, but the list is the
  // world's and is not held across the calls.
  for (int i = 0; i < world.imageCount(); ++i) {
    if (auto* map = dynamic_cast<ImageShadowMap*>(world.image(i))) map->refresh();
  }
}

}  // namespace kwm::images
