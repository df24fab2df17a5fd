#include "renderer/renderer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "geometry/geometry.h"
#include "internal/hidden_window.h"
#include "loop/locks.h"
#include "scene/ambient_light.h"
#include "scene/camera.h"
#include "scene/fog.h"
#include "scene/group_node.h"
#include "scene/label.h"
#include "scene/light.h"
#include "scene/lod_transform.h"
#include "scene/material.h"
#include "scene/world.h"

namespace kwm::renderer {

namespace {

// Light masks hold the first 32 active lights; the rest never light anything.
constexpr std::size_t kMaskLights = 32;

// The image's picture is brought up to date first: a generated one made
// lazily is made here, on the first frame that draws it after a change.
bool imageReady(scene::Image* image) {
  if (image) image->preparePixels();
  return image && image->isAvailable() && image->width() > 0 && image->height() > 0;
}

// The first material of the background's first child: a shape's first facet
// list's.
scene::Material* firstMaterial(scene::SceneNode& node) {
  auto* shape = dynamic_cast<geometry::Geometry*>(&node);
  return shape ? shape->material(0) : nullptr;
}

bool imageOpaque(const scene::Image* image) { return image && image->opaque(); }

float largest(const ColorRGB& c) { return std::max({c.r, c.g, c.b}); }

}  // namespace

bool colorMapReady(const scene::Material& m) { return imageReady(m.colorMap()); }

// The opacity passed in is the node's visibility, not the material's own opacity, so a clear
// material can still reflect.
bool reflectionActive(const scene::Material& m, float opacity) {
  return imageReady(m.reflectionMap()) && m.reflectionMapStrength() * opacity > kPresent;
}

bool bumpActive(const scene::Material& m) {
  return imageReady(m.bumpMap()) && m.bumpMapStrength() > kPresent;
}

// A positive zoom fixes the horizontal extent, a negative one the vertical. With an aspect of 2,
// zoom 0.5 gives factors 2 and 4, while zoom -0.5 gives 1 and 2. Without aspect correction both
// factors are equal.
ProjectionFactors projectionFactors(const scene::Camera& camera, float aspect) {
  const float z = camera.zoom();
  const float a = camera.normalizeAspect() ? aspect : 1.0f;
  if (z >= 0.0f) return {1.0f / z, a / z};
  return {-1.0f / (z * a), -1.0f / z};
}

// --- Construction -------------------------------------------------------------

Renderer::Renderer(scene::World* world, RenderTarget target)
    : world_(world), target_(target), offscreen_(target == RenderTarget::shadowMap) {
  statistics_.attachWorld(world);
  if (!drawsIntoImage()) hiddenWindow_ = std::make_unique<HiddenWindow>(this);
}

Renderer::Renderer(const Renderer& from, ReplaceTag)
    : world_(from.world_),
      camera_(from.camera_),
      aspect_(from.aspect_),
      dithered_(from.dithered_),
      antialiased_(from.antialiased_),
      transparent_(from.transparent_),
      fogActive_(from.fogActive_),
      fogNode_(from.fogNode_),
      target_(from.target_),
      offscreen_(from.offscreen_),
      window_(from.window_),
      viewOverride_(from.viewOverride_) {
  statistics_.attachWorld(world_);
  if (from.surface_.exists()) surface_.copyOf(from.surface_);
  if (!drawsIntoImage()) hiddenWindow_ = std::make_unique<HiddenWindow>(this);
}

// HiddenWindow is a complete type here, which its unique_ptr needs in order to destroy it.
Renderer::~Renderer() = default;

void Renderer::setSize(int32_t width, int32_t height) {
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  // A height of zero gives aspect 1 instead of a division by zero.
  aspect_ = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
  changed_ = true;
}

void Renderer::attachWorld(scene::World* world) {
  world_ = world;
  camera_ = world ? dynamic_cast<scene::Camera*>(world->currentCameraNode()) : nullptr;
  statistics_.attachWorld(world);
  fogNode_.reset();
  fogActive_ = false;
  // This makes pick answer none until a frame of the new world has been drawn.
  traversed_ = false;
  frameDrawn_ = false;
  // The queues point at items of the pool, so they are emptied before the pool is reset.
  clearQueues();
  pool_.reset();
}

plat::HWND Renderer::hiddenWindow() const { return hiddenWindow_ ? hiddenWindow_->handle() : nullptr; }

scene::Fog* Renderer::fogNode() const { return fogNode_.get(); }

void Renderer::setShadowContext(const scene::Light* light) {
  // ObjectRef takes a non-const pointer; shadowExcludes only reads the light through it.
  shadowContext_ = scene::ObjectRef<scene::Light>(const_cast<scene::Light*>(light));
}

void Renderer::displayChanged() {
  if (world_) world_->requestUpdate();
}

void Renderer::paletteChanged() {
  if (world_) world_->requestUpdate();
}

void Renderer::clearQueues() {
  queues_[0].clear();
  queues_[1].clear();
  currentQueue_ = 0;
}

bool Renderer::paintDib(plat::HDC dc, const PixelRect& rect) {
  if (rect.empty()) return false;
  // The surface is kept from one call to the next and made anew only when the size differs.
  if (!surface_.exists() || surface_.width() != rect.width || surface_.height() != rect.height) {
    if (!surface_.create(rect.width, rect.height)) return false;
  }
  return surface_.capture(dc, rect);
}

// --- The frame ------------------------------------------------------------------

bool Renderer::renderFrame() {
  if (!world_) return false;
  scene::SceneNode* main = world_->sceneRoot();
  scene::SceneNode* background = world_->backgroundRoot();
  camera_ = dynamic_cast<scene::Camera*>(world_->currentCameraNode());
  if (!camera_ || (!main && !background) || width_ <= 0 || height_ <= 0) return false;
  if (!frameStart()) return false;

  statistics_.beginFrame();
  activeLights_.clear();
  lightMask_ = listedMask_ = 0;
  unlistedLights_ = excludingLights_ = includingLights_ = 0;
  fogActive_ = false;
  fogNode_.reset();

  // Only the scene root's first fog child fogs the frame.
  if (main) {
    for (int i = 0; i < main->childCount(); ++i) {
      if (auto* fog = dynamic_cast<scene::Fog*>(main->child(i))) {
        visitFog(*fog);
        break;
      }
    }
  }

  view_ = Matrix4();
  cameraToWorld_ = Matrix4();
  lodScale_ = world_->lodScale();
  ProjectionFactors p = projectionFactors(*camera_, aspect_);
  if (scene::SceneNode* parent = camera_->parent()) applyCameraAncestors(*parent);
  if (camera_->xShear() != 0.0f || camera_->yShear() != 0.0f) {
    // The shear moves x and y in proportion to the depth, which shifts the
    // picture without turning the view.
    Matrix4 shear;
    shear.setRow(2, {camera_->xShear(), camera_->yShear(), 1.0f});
    Matrix4 unshear;
    unshear.setRow(2, {-camera_->xShear(), -camera_->yShear(), 1.0f});
    view_ = view_ * shear;
    cameraToWorld_ = unshear * cameraToWorld_;
  }
  inverseView_ = camera_->localToParent() * cameraToWorld_;
  frameCamera_ = {camera_->front(), camera_->back(), camera_->envEffectNear(), camera_->envEffectFar(), 0, 0};
  if (viewOverride_) applyViewOverride(main, p.x, p.y);
  projection_ = Matrix4::scale({p.x, p.y, 1.0f});
  frameCamera_.projX = p.x;
  frameCamera_.projY = p.y;

  chooseBackground(background);

  if (main) {
    ambient_ = {};
    model_ = view_;
    collect(*main);
    computeLightLists();
    setupLights();
    model_ = view_;
    mvp_ = view_ * projection_;
    visibility_ = 1.0f;
    lightMask_ = listedMask_ = 0;
    selectQueue(2);
    beginPass(Pass::main);
    draw(*main);
  }

  selectQueue(0);
  frameDrawn_ = true;
  traversed_ = true;
  drawnStamp_ = world_->contentStamp();
  if (backgroundOpaque_ || offscreen_) flushQueues();
  statistics_.endFrame();
  return true;
}

void Renderer::setViewOverride(const std::optional<ViewOverride>& view) {
  if (view == viewOverride_) return;
  viewOverride_ = view;
  changed_ = true;
}

void Renderer::applyViewOverride(scene::SceneNode* main, float& projX, float& projY) {
  const ViewOverride& view = *viewOverride_;
  // The scene's centre and size in world space: the pivot of an orbit about
  // the camera's own view, and how far behind it the scene reaches.
  Vec3 centre = inverseView_.transformPoint({0.0f, 0.0f, -1.0f});
  float radius = 0.0f;
  if (main) {
    // The leaves that have a size: a group's box also takes in the places of
    // its cameras and lights (an empty box still has a corner), which would
    // put the pivot between the eye and the scene.
    Vec3 lo{}, hi{};
    bool any = false;
    std::vector<scene::SceneNode*> pending{main};
    while (!pending.empty()) {
      scene::SceneNode* node = pending.back();
      pending.pop_back();
      if (node->childCount() > 0) {
        for (int i = 0; i < node->childCount(); ++i)
          if (scene::SceneNode* c = node->child(i)) pending.push_back(c);
        continue;
      }
      const BoundBox& own = node->boundBox();
      if (own.isEmpty()) continue;
      const BoundBox box = own.transformed(node->parentToWorld()).axisAlignedHull();
      const Vec3 a = box.origin(), b = box.origin() + box.diagonalExtent();
      for (int k = 0; k < 3; ++k) {
        lo[k] = any ? std::min(lo[k], std::min(a[k], b[k])) : std::min(a[k], b[k]);
        hi[k] = any ? std::max(hi[k], std::max(a[k], b[k])) : std::max(a[k], b[k]);
      }
      any = true;
    }
    if (any) {
      centre = (lo + hi) * 0.5f;
      radius = (hi - lo).length() * 0.5f;
    }
  }
  const OverrideFrame frame = overrideFrame(view, inverseView_, centre);
  // The camera's shear and its ancestors' scale belong to its own view.
  view_ = frame.worldToCamera;
  cameraToWorld_ = frame.cameraToWorld;
  inverseView_ = frame.cameraToWorld;
  // The back plane reaches at least past the far side of the scene seen
  // from the new eye, so that turning or backing away does not cut it off.
  frameCamera_.back = std::max(frameCamera_.back, frame.distance + (frame.distance + radius) * 2.0f);
  if (view.fovDegrees > 0.0f && view.fovDegrees < 180.0f) {
    // The camera's aspect rule stays: x is y over the aspect it applies.
    const float ratio = projY != 0.0f ? projX / projY : 1.0f;
    projY = 1.0f / std::tan(view.fovDegrees * 3.14159265358979f / 360.0f);
    projX = projY * ratio;
  }
}

// Picks the cheapest way to show the background: a clear colour if an opaque one is plain or lost
// in fog, a backdrop if it is plain or screen-mapped, or else a walk over its shapes. Drawing
// offscreen always clears to the default colour.
void Renderer::chooseBackground(scene::SceneNode* background) {
  backgroundMode_ = BackgroundMode::none;
  backgroundOpaque_ = false;
  clearColor_ = {};
  if (offscreen_) {
    backgroundMode_ = BackgroundMode::clear;
    return;
  }
  if (!background) return;
  scene::SceneNode* first = background->childCount() > 0 ? background->child(0) : nullptr;
  // Opacity is judged by the material of this name, while the drawing below uses the first child's
  // own. Without such a material the background never counts as opaque.
  if (const scene::WorldObject* named = world_->findMaterial(WideString::fromUtf8("BackgroundMaterial"))) {
    const auto* covering = dynamic_cast<const scene::Material*>(named);
    backgroundOpaque_ = covering && background->visibility() == 1.0f && first &&
                        first->visibility() * covering->opacity() >= kOpaqueLevel;
  }
  if (!first) return;
  scene::Material* m = firstMaterial(*first);
  const float shown = first->visibility() * background->visibility();
  // A background child without a material (a group of shapes) is drawn as a
  // scene: it cannot be plain or screen-mapped.
  if (!(shown * (m ? m->opacity() : 1.0f) > kPresent)) return;
  if (m) prepareMaterial(*m);
  const bool plain = m && !colorMapReady(*m) && !reflectionActive(*m, first->visibility());
  const bool screenMapped = m && colorMapReady(*m) && m->colorMapMode() == 3;
  const scene::Fog* fog = fogNode_.get();
  // Fog swallows the background only if it reaches full strength, applies to backgrounds and ends
  // no farther off than the back plane.
  const bool fogged = fogActive_ && fog && fog->farLevel() >= 1.0f && fog->fogsBackground() &&
                      camera_->back() >= camera_->envEffectFar();

  if (backgroundOpaque_ && fogged) {
    backgroundMode_ = BackgroundMode::clear;
    clearColor_ = fog->color();
  } else if (backgroundOpaque_ && plain) {
    backgroundMode_ = BackgroundMode::clear;
    clearColor_ = m->ambientColor();
    if (fogActive_ && fog) {
      // The far level is the fog's share. At 0.25, white fog over a channel of 0.2 gives 0.25 +
      // 0.15 = 0.4.
      const float f = fog->farLevel();
      const ColorRGB& c = fog->color();
      clearColor_ = {c.r * f + clearColor_.r * (1.0f - f), c.g * f + clearColor_.g * (1.0f - f),
                     c.b * f + clearColor_.b * (1.0f - f)};
    }
  } else if (screenMapped || plain) {
    backgroundMode_ = BackgroundMode::backdrop;
    selectQueue(1);
    visibility_ = shown;
    beginPass(Pass::background);
    drawBackdrop(*first, m);
  } else {
    backgroundMode_ = BackgroundMode::scene;
    // White ambient light shows the background in its own colours: no lights have been collected
    // at this point, so the light sets are still empty.
    ambient_ = {1.0f, 1.0f, 1.0f};
    // The background turns with the camera but never moves with it.
    if (screenMapped) {
      model_ = Matrix4();
    } else {
      model_ = view_;
      model_.setRow(3, {});
    }
    visibility_ = background->visibility();
    mvp_ = model_ * projection_;
    lightMask_ = listedMask_ = 0;
    // The background may lie outside the front and back planes, where cull would drop it. The flag
    // has to be off again before the main scene is drawn.
    noCulling_ = true;
    selectQueue(1);
    beginPass(Pass::background);
    drawChildren(*background);
    noCulling_ = false;
  }
}

void Renderer::drawChildren(scene::SceneNode& node) {
  // The background root's own visibility is already the starting one.
  const Matrix4 savedModel = model_, savedMvp = mvp_;
  model_ = node.localToParent() * model_;
  mvp_ = model_ * projection_;
  for (int i = node.childCount(); i-- > 0;) {
    if (scene::SceneNode* child = node.child(i)) draw(*child);
  }
  model_ = savedModel;
  mvp_ = savedMvp;
}

// Recurses to the root first. For a root R with child P, cameraToWorld_ becomes P * R and view_
// the inverse of R times the inverse of P, so the two stay inverse to each other.
void Renderer::applyCameraAncestors(scene::SceneNode& node) {
  if (scene::SceneNode* parent = node.parent()) applyCameraAncestors(*parent);
  cameraToWorld_ = node.localToParent() * cameraToWorld_;
  view_ = view_ * node.parentToLocal();
}

// --- Dispatch ---------------------------------------------------------------------

void Renderer::draw(scene::SceneNode& node) {
  // The special kinds are tested before the child count: a level-of-detail node taken for a plain
  // group would draw its levels all at once. A childless node of another kind draws nothing.
  if (auto* shape = dynamic_cast<geometry::Geometry*>(&node)) {
    visitMesh(*shape);
  } else if (auto* lod = dynamic_cast<scene::LODGeneralTransform*>(&node)) {
    visitLod(*lod);
  } else if (auto* label = dynamic_cast<scene::Label*>(&node)) {
    visitSingle(*label);
  } else if (node.childCount() > 0) {
    visitGroup(node);
  }
}

void Renderer::collect(scene::SceneNode& node) {
  if (auto* light = dynamic_cast<scene::Light*>(&node)) {
    visitLight(*light);
  } else if (node.kind() == scene::ObjectKind::ambientLight) {
    visitAmbientLight(node);
  } else if (auto* lod = dynamic_cast<scene::LODGeneralTransform*>(&node)) {
    // Lights are gathered only from the levels that selectLod picks, so a hidden level does not
    // light the scene.
    selectLod(*lod);
  } else if (node.childCount() > 0) {
    visitTransform(node);
  }
}

// --- Visits -------------------------------------------------------------------------

void Renderer::visitGroup(scene::SceneNode& node) {
  const float savedVisibility = visibility_;
  visibility_ *= node.visibility();
  // The node's box is tested while mvp_ is still the parent's, so cull has to come before the
  // node's own transform is applied.
  if (visibility_ > kPresent && cull(node)) {
    const Matrix4 savedModel = model_, savedMvp = mvp_;
    const uint32_t savedMask = lightMask_, savedListed = listedMask_;
    model_ = node.localToParent() * model_;
    // The call also adds to listedMask_, which is why both masks are saved and put back.
    lightMask_ = lightsAffecting(node, listedMask_);
    mvp_ = model_ * projection_;
    for (int i = node.childCount(); i-- > 0;) {
      if (scene::SceneNode* child = node.child(i)) draw(*child);
    }
    model_ = savedModel;
    mvp_ = savedMvp;
    lightMask_ = savedMask;
    listedMask_ = savedListed;
  }
  visibility_ = savedVisibility;
}

void Renderer::visitMesh(geometry::Geometry& node) {
  if (!cull(node)) return;
  if (offscreen_ && shadowExcludes(node)) return;
  const float savedVisibility = visibility_;
  // Visibility multiplies down the tree: a mesh at 0.5 in a group at 0.5 is drawn at 0.25.
  visibility_ *= node.visibility();
  if (visibility_ > kPresent) {
    const uint32_t savedMask = lightMask_, savedListed = listedMask_;
    lightMask_ = lightsAffecting(node, listedMask_);
    const geometry::MeshView view = node.view();
    bool prepared = false;
    for (int32_t i = 0; i < view.facetListCount(); ++i) {
      const auto n = static_cast<int32_t>(view.facetList(i).size());
      // Counted ahead of the tests below, so groups skipped as invisible still add to the total,
      // unlike those of culled meshes.
      statistics_.addTotal(n);
      if (n <= 0) continue;
      scene::Material* m = node.material(i);
      if (!m) continue;
      // A fully transparent group still shows its reflection.
      const bool reflects = m->reflectionMap() && m->reflectionMapStrength() * visibility_ > kPresent;
      if (!(m->opacity() * visibility_ > kPresent) && !reflects) continue;
      if (!prepared) {
        // The mesh is prepared once, at its first group with something to show, so one with only
        // invisible groups costs nothing here. A failure ends the remaining groups too.
        if (!prepareMesh(node)) break;
        prepared = true;
      }
      prepareMaterial(*m);
      drawMeshGroup(node, i);
    }
    lightMask_ = savedMask;
    listedMask_ = savedListed;
  }
  visibility_ = savedVisibility;
}

void Renderer::visitSingle(scene::Label& node) {
  if (!cull(node)) return;
  const float savedVisibility = visibility_;
  visibility_ *= node.visibility();
  // The image is the label's material: without a picture to show there is
  // nothing to pin the line to either.
  if (visibility_ > kPresent && imageReady(node.image())) drawSingleNode(node);
  visibility_ = savedVisibility;
}

// There is no culling on this walk, since a light outside the view can still light what is inside
// it.
void Renderer::visitTransform(scene::SceneNode& node) {
  if (!node.isVisible()) return;
  const Matrix4 saved = model_;
  model_ = node.localToParent() * model_;
  // Light bits follow this order. Later siblings are visited first, so with more than 32 lights it
  // is those of the earlier ones that get no bit.
  for (int i = node.childCount(); i-- > 0;) {
    if (scene::SceneNode* child = node.child(i)) collect(*child);
  }
  model_ = saved;
}

void Renderer::visitAmbientLight(scene::SceneNode& node) {
  if (!node.isVisible()) return;
  if (const auto* ambient = dynamic_cast<const scene::AmbientLight*>(&node)) {
    const ColorRGB& c = ambient->color();
    ambient_ = {ambient_.r + c.r, ambient_.g + c.g, ambient_.b + c.b};
  }
}

void Renderer::visitLight(scene::Light& node) {
  if (!node.isVisible()) return;
  // The position is the origin carried through model_, which at this point is the transform of the
  // light's parent.
  activeLights_.push_back({&node, model_, model_.transformPoint({})});
}

void Renderer::visitFog(scene::Fog& node) {
  // The reference and levels are kept even if the fog turns out inactive; other code must check
  // fogActive_ before using them.
  fogNode_ = scene::ObjectRef<scene::Fog>(&node);
  fogColor_ = node.color();
  fogNearLevel_ = node.nearLevel();
  fogFarLevel_ = node.farLevel();
  if (!node.isVisible()) {
    fogActive_ = false;
  } else if (!camera_) {
    fogActive_ = true;
  } else if (std::fabs(camera_->envEffectFar() - camera_->envEffectNear()) > 0.000001f) {
    fogActive_ = std::fabs(node.nearLevel() - node.farLevel()) > 0.000001f;
  } else {
    fogActive_ = false;
  }
}

bool Renderer::visitLod(scene::LODGeneralTransform& node) {
  const float savedScale = lodScale_;
  const float savedVisibility = visibility_;
  // The scale has to be multiplied in before cull runs, because cull uses it to work out the size.
  lodScale_ *= node.lodScale();
  // A level-of-detail node is a transform like any other: its visibility
  // hides its subtree.
  visibility_ *= node.visibility();
  // The size stays 0 when culling is switched off, as it is for the background, because cull then
  // returns before measuring.
  float size = 0.0f;
  const bool passed = visibility_ > kPresent && cull(node, &size);
  if (passed) {
    const Matrix4 savedModel = model_, savedMvp = mvp_;
    const uint32_t savedMask = lightMask_, savedListed = listedMask_;
    lightMask_ = lightsAffecting(node, listedMask_);
    model_ = node.localToParent() * model_;
    mvp_ = model_ * projection_;
    node.select(size);
    const auto& ranges = node.ranges();
    for (int i = node.childCount(); i-- > 0;) {
      // Children past the end of the ranges are always drawn: with three ranges and five children,
      // the last two appear at every size.
      const bool active =
          static_cast<std::size_t>(i) >= ranges.size() || ranges[static_cast<std::size_t>(i)].selected;
      if (scene::SceneNode* child = node.child(i); child && active) draw(*child);
    }
    model_ = savedModel;
    mvp_ = savedMvp;
    lightMask_ = savedMask;
    listedMask_ = savedListed;
  }
  visibility_ = savedVisibility;
  lodScale_ = savedScale;
  return passed;
}

namespace {

// |diagonal| / centre distance x half the view's diagonal x the scale, from a
// bound already in clip space; the largest float when the centre is not in
// front of the eye.
float projectedSize(Vec3 origin, Vec3 diagonal, int32_t width, int32_t height, float lodScale) {
  // The distance is taken at the box's centre. With origin z = -9 and a diagonal of (0, 0, -2) it
  // is 10; in a view of 640 by 480, half the diagonal is 400, so the size is 2 / 10 * 400 = 80.
  const float distance = -(origin.z + diagonal.z * 0.5f);
  if (!(distance > 0.0f)) return std::numeric_limits<float>::max();
  const float halfDiagonal = std::sqrt(static_cast<float>(width) * static_cast<float>(width) +
                                       static_cast<float>(height) * static_cast<float>(height)) *
                             0.5f;
  return diagonal.length() / distance * halfDiagonal * lodScale;
}

}  // namespace

// Measures like cull does but lets boxes outside the view through, because lights in there still
// count. The box is in the parent's space, so the size is taken before model_ changes.
void Renderer::selectLod(scene::LODGeneralTransform& node) {
  if (!node.isVisible()) return;
  const float savedScale = lodScale_;
  lodScale_ *= node.lodScale();
  const Matrix4 toClip = model_ * projection_;
  const BoundBox& box = node.boundBox();
  const Vec3 origin = toClip.transformPoint(box.origin());
  const Vec3 diagonal = toClip.transformVector(box.xAxis()) + toClip.transformVector(box.yAxis()) +
                        toClip.transformVector(box.zAxis());
  node.select(projectedSize(origin, diagonal, width_, height_, lodScale_));
  const Matrix4 savedModel = model_;
  model_ = node.localToParent() * model_;
  const auto& ranges = node.ranges();
  for (int i = node.childCount(); i-- > 0;) {
    const bool active =
        static_cast<std::size_t>(i) >= ranges.size() || ranges[static_cast<std::size_t>(i)].selected;
    if (scene::SceneNode* child = node.child(i); child && active) collect(*child);
  }
  model_ = savedModel;
  lodScale_ = savedScale;
}

// Tests the box's eight corners against the six planes of the view. cullResult_ becomes 0 for
// outside, 1 for crossing or untested and 2 for wholly inside. The size is written only if the box
// passes and was tested.
bool Renderer::cull(scene::SceneNode& node, float* size) {
  if (noCulling_) {
    cullResult_ = 1;
    return true;
  }
  // The view looks along -z: the front plane at -front, the back at -back.
  const float near = -frameCamera_.front;
  // Both distances are negative here, so the larger one is nearer: a back plane at 100 and fog
  // ending at 40 give -40.
  float far = -frameCamera_.back;
  // Geometry beyond full fog is not drawn.
  if (fogActive_ && fogFarLevel_ >= 1.0f) far = std::max(far, -frameCamera_.envFar);

  const BoundBox& box = node.boundBox();
  const Vec3 origin = mvp_.transformPoint(box.origin());
  const Vec3 edge[3] = {mvp_.transformVector(box.xAxis()), mvp_.transformVector(box.yAxis()),
                        mvp_.transformVector(box.zAxis())};
  // The corners as a Gray-code walk: each step adds one edge, then negates it
  // for the way back (origin, +x, +y, -x, +z, -y, +x, +y).
  constexpr int kStep[7] = {0, 1, 0, 2, 1, 0, 1};
  Vec3 corner = origin;
  Vec3 e[3] = {edge[0], edge[1], edge[2]};
  uint32_t all = ~0u, any = 0;
  for (int c = 0; c < 8; ++c) {
    if (c > 0) {
      const int k = kStep[c - 1];
      corner += e[k];
      // Negating the edge just added lets the next step along it return, so eight corners need
      // only seven additions.
      e[k] = -e[k];
    }
    const float x = corner.x, y = corner.y, z = corner.z;
    // Each bit marks one plane that the corner lies beyond. At z = -10 a corner is inside sideways
    // only if x and y lie strictly between -10 and 10.
    uint32_t code = 0;
    if (z <= far) code |= 32;
    if (z >= near) code |= 16;
    if (y >= -z) code |= 8;
    if (y <= z) code |= 4;
    if (x >= -z) code |= 2;
    if (x <= z) code |= 1;
    all &= code;
    any |= code;
  }
  // A bit left in every corner means that one plane has the whole box on its far side. A box that
  // misses the view without such a plane still passes, which costs time but loses nothing.
  if (all != 0) {
    cullResult_ = 0;
    return false;
  }
  cullResult_ = any != 0 ? 1 : 2;
  if (size) *size = projectedSize(origin, edge[0] + edge[1] + edge[2], width_, height_, lodScale_);
  return true;
}

// --- Lights ---------------------------------------------------------------------------

void Renderer::computeLightLists() {
  const std::size_t n = std::min(activeLights_.size(), kMaskLights);
  for (std::size_t i = 0; i < n; ++i) {
    const scene::Light& light = *activeLights_[i].light;
    const uint32_t bit = 1u << i;
    // An empty list puts the light among those that reach everything, even if it is not an
    // excluding one; otherwise an including light without entries would light nothing.
    if (light.listIsEmpty()) {
      unlistedLights_ |= bit;
    } else if (light.exclude()) {
      excludingLights_ |= bit;
    } else {
      includingLights_ |= bit;
    }
  }
}

uint32_t Renderer::lightsAffecting(const scene::SceneNode& node, uint32_t& listedMask) const {
  // A list names subtrees: a node is listed when it or an ancestor is, which
  // the mask carries down the traversal. An excluding light then reaches the
  // unlisted nodes and an including light only the listed ones, so the mask
  // is computed for each node rather than only ever widened.
  uint32_t listed = listedMask;
  // Clearing the lowest set bit each round visits only lights that have a list.
  for (uint32_t lists = excludingLights_ | includingLights_; lists != 0; lists &= lists - 1) {
    const int i = std::countr_zero(lists);
    if (activeLights_[static_cast<std::size_t>(i)].light->listContainsId(node.id())) listed |= 1u << i;
  }
  listedMask = listed;
  // Take light 0 without a list, 1 excluding and 2 including. A node listed by both gets mask 101
  // in binary, and a node listed by neither gets 011.
  return unlistedLights_ | (excludingLights_ & ~listed) | (includingLights_ & listed);
}

// The draw walk's masks cover the collected lights, not the shadow's own, so this climbs the
// parents itself. A missing light or an empty list excludes nothing.
bool Renderer::shadowExcludes(const scene::SceneNode& node) const {
  const scene::Light* light = shadowContext_.get();
  if (!light || light->listIsEmpty()) return false;
  bool listed = false;
  for (const scene::SceneNode* n = &node; n && !listed; n = n->parent())
    listed = light->listContainsId(n->id());
  return light->exclude() ? listed : !listed;
}

// --- Items --------------------------------------------------------------------------------

void Renderer::initItem(DrawItem& item, const scene::SceneNode& mesh, int32_t group, const scene::Material& m,
                        bool meshHasTexCoords) const {
  item.mesh = &mesh;
  item.material = &m;
  item.group = group;
  item.opacity = visibility_;
  item.colorFiltering = m.colorMapFilteringFlags();
  item.reflectionFiltering = m.reflectionMapFilteringFlags();
  uint32_t f = 0;
  if (m.shader() == 3) f |= kItemCartoon;
  if (m.silhouetteEdgeThickness() || m.boundaryEdgeThickness() || m.sharpEdgeThickness()) f |= kItemEdges;
  const bool textured = colorMapReady(m) && (meshHasTexCoords || m.colorMapMode() != 0);
  if (textured) f |= kItemTextured;
  if (reflectionActive(m, visibility_)) f |= kItemReflective;
  if (bumpActive(m) && meshHasTexCoords) f |= kItemBumped;
  if (m.opacity() * visibility_ >= kOpaqueLevel && m.opacityFalloff() == 0.0f &&
      (!textured || imageOpaque(m.colorMap()))) {
    f |= kItemOpaque;
  }
  if (mesh.kind() == scene::ObjectKind::shadowPlane) f |= kItemFirstTransparent;
  if (mesh.kind() == scene::ObjectKind::label) f |= kItemOverlay;
  item.flags = f;

  item.reflectionTint = {1.0f, 1.0f, 1.0f};
  if ((f & kItemReflective) && !(f & kItemCartoon)) {
    // The specular colour scaled by its largest component, by the
    // reflection strength and by the item's opacity: the specular's
    // brightness counts twice (a grey of 0.5 reflects a quarter), its hue
    // once, and a black specular reflects nothing.
    const ColorRGB& s = m.specularColor();
    const float k = largest(s) * m.reflectionMapStrength() * visibility_;
    item.reflectionTint = {s.r * k, s.g * k, s.b * k};
  }
}

void Renderer::queueItem(DrawItem& item) {
  DrawQueue* q = currentQueue();
  // Items without triangles are dropped here, so they neither reach a list nor widen the queue's
  // depth range.
  if (!q || item.facets.count + item.edges.count == 0) return;
  item.nearest = std::min(item.facets.nearest, item.edges.nearest);
  item.farthest = std::max(item.facets.farthest, item.edges.farthest);
  // The run's middle along the view direction stands for the group.
  item.key = (item.nearest + item.farthest) * 0.5;
  q->add(&item);
  // Only facets count as drawn polygons; edge triangles are left out.
  statistics_.addDrawn(static_cast<int32_t>(item.facets.count));
}

// --- Picking --------------------------------------------------------------------------------

PickSource Renderer::pick(int32_t x, int32_t y, scene::HitRecord& hit) {
  hit = {};
  if (!world_) return PickSource::none;
  loop::WorldLock lock(world_->lockHandle());
  scene::SceneNode* root = world_->sceneRoot();
  if (!root || !world_->currentCameraNode() || !traversed_ || width_ <= 0 || height_ <= 0) {
    return PickSource::none;
  }
  // A supersampled buffer takes its points in samples; normalised by the
  // buffer's size they land where the renderer's pixel does.
  const int32_t s = pickScale();
  const float bw = static_cast<float>(width_ * s), bh = static_cast<float>(height_ * s);
  const float px = static_cast<float>(x * s), py = static_cast<float>(y * s);
  // Maps pixels to -1 .. 1 with y pointing up: in a view of 800 by 600, pixel (200, 150) becomes
  // (-0.5, 0.5).
  const float nx = (2.0f * px - bw) / bw;
  const float ny = (bh - 2.0f * py) / bh;
  // The point under the pixel on the back plane, in camera space: the picked
  // ray covers everything the frame can show.
  const float back = frameCamera_.back;
  // Dividing by the projection factor undoes the projection. With nx = -0.5, projX = 2 and a back
  // plane at 100, x is -25.
  const Vec3 onBack{nx / frameCamera_.projX * back, ny / frameCamera_.projY * back, -back};
  root->rayTest(inverseView_.transformPoint({}), inverseView_.transformPoint(onBack), hit);
  if (hit.node) return PickSource::scene;
  scene::SceneNode* background = world_->backgroundRoot();
  if (!background) return PickSource::none;
  hit = {};
  // The background ignores the camera's position, so this ray starts at the origin and is only
  // turned, not moved.
  background->rayTest({}, inverseView_.transformVector(onBack), hit);
  const bool found = hit.node != nullptr;
  // A background hit is told by the return value alone; the node is cleared so that callers do not
  // take it for one of the scene's.
  hit.node = nullptr;
  return found ? PickSource::background : PickSource::none;
}

}  // namespace kwm::renderer
