// Instances of the span template whose second-map mode is 1.
#include <utility>

#include "internal/span.h"

namespace kwm::raster::internal {

constinit const std::array<SpanFn, kSpanPartSize> kSpanPart1 =
    spanPart<1 * kSpanPartSize>(std::make_integer_sequence<int, kSpanPartSize>());

}  // namespace kwm::raster::internal
