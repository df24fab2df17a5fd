// PixelFormatList: the formats a device offers for one use (textures with
// alpha, opaque textures, depth buffers), filtered as they are enumerated,
// sorted deepest first, and searched for the format an image wants.
#pragma once

#include <cstdint>
#include <vector>

#include "device/device_platform.h"

namespace kwm::device {

class PixelFormatList {
 public:
  // A fresh list: depths 0 to 32, RGB required, four-character codes,
  // stencil and bump formats forbidden.
  PixelFormatList();

  void configure(uint32_t minDepth, int32_t maxDepth, uint32_t required, uint32_t forbidden);
  void clear() { formats_.clear(); }

  // The enumeration callback: appends the format when it has every required
  // flag, no forbidden one, a depth within the bounds and, only for a list
  // whose minimum depth is exactly 32, the 8-8-8-8 layout. Always continues.
  bool accept(const PixelFormat& format);
  // Deepest first; among equal depths of a list that requires alpha, more
  // alpha bits first. A stable sort, so equal formats keep their order.
  void sort();
  // The index of the format for an image wanting `bits`: -1 for an empty list;
  // the shallowest format at least as deep, when one lies after the first
  // format no deeper than wanted; else 0, the deepest.
  int32_t bestFormat(uint32_t bits) const;

  bool empty() const { return formats_.empty(); }
  std::size_t size() const { return formats_.size(); }
  const PixelFormat& operator[](std::size_t i) const { return formats_[i]; }
  const std::vector<PixelFormat>& formats() const { return formats_; }

  uint32_t minDepth() const { return minDepth_; }
  int32_t maxDepth() const { return maxDepth_; }
  uint32_t required() const { return required_; }
  uint32_t forbidden() const { return forbidden_; }
  bool needsEnumeration = false;

 private:
  std::vector<PixelFormat> formats_;
  uint32_t minDepth_ = 0;
  int32_t maxDepth_ = 32;
  uint32_t required_ = kFormatRgb;
  uint32_t forbidden_ = kFormatFourCC | kFormatStencilBuffer | kFormatBumpLuminance | kFormatBumpDuDv;
};

// The number of bits of a channel mask and the position of its lowest bit; the
// common masks are answered without counting.
uint32_t maskWidth(uint32_t mask);
uint32_t maskShift(uint32_t mask);

}  // namespace kwm::device
