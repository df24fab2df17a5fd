/*
 * Fills an object factory with a creation function for each object kind listed here, so that an
 * object can be built from its ObjectKind alone. Two function templates supply the creators: one
 * default-constructs a class, the other hands the kind to the constructor. Both take no arguments
 * and return an owning WorldObject pointer, so the address of either sort fits the same
 * registerKind() call. Registering constructs none of these objects.
 */
#include "scene/content_classes.h"

#include "scene/ambient_light.h"
#include "scene/animation.h"
#include "scene/animation_url.h"
#include "scene/camera.h"
#include "scene/channel_kinds.h"
#include "scene/fog.h"
#include "scene/label.h"
#include "scene/light.h"
#include "scene/material.h"
#include "scene/object_factory.h"
#include "scene/user_defined_node.h"

namespace kwm::scene {
namespace {

// T must be default-constructible and derive from WorldObject, because the unique_ptr<T> converts
// to the base pointer on return. Ownership passes to the caller.
template <class T>
std::unique_ptr<WorldObject> make() {
  return std::make_unique<T>();
}

// The channel classes that serve several kinds learn theirs at construction.
template <class T, ObjectKind K>
std::unique_ptr<WorldObject> makeKind() {
  // K is a template argument, not a function parameter: each instantiation has its kind built in
  // and can still be called with no arguments.
  return std::make_unique<T>(K);
}

using K = ObjectKind;

}  // namespace

void registerContentClasses(ObjectFactory& factory) {
  factory.registerKind(K::camera, &make<Camera>);
  factory.registerKind(K::light, &make<Light>);
  factory.registerKind(K::ambientLight, &make<AmbientLight>);
  factory.registerKind(K::fog, &make<Fog>);
  factory.registerKind(K::userDefinedNode, &make<UserDefinedNode>);
  factory.registerKind(K::label, &make<Label>);
  factory.registerKind(K::material, &make<Material>);
  factory.registerKind(K::animation, &make<Animation>);
  factory.registerKind(K::animationUrl, &make<AnimationURL>);

  // Each makeKind line names its kind twice, as the key and as the constructor argument, and the
  // two must match. A mismatch still compiles, but an object requested under one kind would be
  // built as another. For example, scaleChannel and positionChannel both yield a Vec3Channel and
  // differ only in the kind passed.
  factory.registerKind(K::scaleChannel, &makeKind<Vec3Channel, K::scaleChannel>);
  factory.registerKind(K::positionChannel, &makeKind<Vec3Channel, K::positionChannel>);
  factory.registerKind(K::zoomChannel, &makeKind<FloatChannel, K::zoomChannel>);
  factory.registerKind(K::lightColorChannel, &makeKind<ColorChannel, K::lightColorChannel>);
  factory.registerKind(K::brightnessChannel, &makeKind<FloatChannel, K::brightnessChannel>);
  factory.registerKind(K::beamWidthChannel, &makeKind<FloatChannel, K::beamWidthChannel>);
  factory.registerKind(K::vertexChannel33, &makeKind<VertexChannel, K::vertexChannel33>);
  factory.registerKind(K::vertexChannel34, &makeKind<VertexChannel, K::vertexChannel34>);
  factory.registerKind(K::vertexChannel35, &makeKind<VertexChannel, K::vertexChannel35>);
  factory.registerKind(K::diffuseChannel, &makeKind<ColorChannel, K::diffuseChannel>);
  factory.registerKind(K::opacityChannel, &makeKind<FloatChannel, K::opacityChannel>);
  factory.registerKind(K::ambientChannel, &makeKind<ColorChannel, K::ambientChannel>);
  factory.registerKind(K::shininessChannel, &makeKind<FloatChannel, K::shininessChannel>);
  factory.registerKind(K::specularChannel, &makeKind<ColorChannel, K::specularChannel>);
  // Uses make because OrientationChannel is built without a kind argument; it is registered here
  // for this kind only.
  factory.registerKind(K::orientationChannel, &make<OrientationChannel>);
  // The HSV kinds share ColorChannel with their plain counterparts, so only the constructor
  // argument separates lightColorHsvChannel from lightColorChannel.
  factory.registerKind(K::lightColorHsvChannel, &makeKind<ColorChannel, K::lightColorHsvChannel>);
  factory.registerKind(K::diffuseHsvChannel, &makeKind<ColorChannel, K::diffuseHsvChannel>);
  factory.registerKind(K::ambientHsvChannel, &makeKind<ColorChannel, K::ambientHsvChannel>);
  factory.registerKind(K::specularHsvChannel, &makeKind<ColorChannel, K::specularHsvChannel>);
  factory.registerKind(K::visibilityChannel, &makeKind<FloatChannel, K::visibilityChannel>);
  factory.registerKind(K::textureOffsetChannel, &makeKind<Vec2Channel, K::textureOffsetChannel>);
  factory.registerKind(K::textureScaleChannel, &makeKind<Vec2Channel, K::textureScaleChannel>);
  factory.registerKind(K::textureAngleChannel, &makeKind<FloatChannel, K::textureAngleChannel>);
  factory.registerKind(K::vertexChannel51, &makeKind<VertexChannel, K::vertexChannel51>);
  factory.registerKind(K::selfIlluminationChannel, &makeKind<FloatChannel, K::selfIlluminationChannel>);
  factory.registerKind(K::bumpStrengthChannel, &makeKind<FloatChannel, K::bumpStrengthChannel>);
  factory.registerKind(K::shininessStrengthChannel, &makeKind<FloatChannel, K::shininessStrengthChannel>);
  factory.registerKind(K::pathChannel, &makeKind<PathChannel, K::pathChannel>);
  factory.registerKind(K::pathRotationChannel, &makeKind<PathChannel, K::pathRotationChannel>);
}

}  // namespace kwm::scene
