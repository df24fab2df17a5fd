// Instances of the span template with filter value 2 (bit 0: the colour map
// is sampled bilinearly, bit 1: the second map).
#include <utility>

#include "internal/span.h"

namespace kwm::raster::internal {

constinit const std::array<SpanFn, kSpanNearestCount> kFilteredSpans2 =
    filteredSpanPart<2 * kSpanNearestCount>(std::make_integer_sequence<int, kSpanNearestCount>());

}  // namespace kwm::raster::internal
