// Windows side of the floating-point rules. Windows starts a thread with the x87 precision
// control at 53 bits, so long double would round like double; the control word and the SSE
// control register are set here instead.
#include <xmmintrin.h>

#include <cstdint>

#include "platform/floating_point.h"

namespace orvanel::platform {
namespace {

// x87 control word: precision control (bits 8-9) 11 = 64-bit significand, rounding control
// (bits 10-11) 00 = to nearest, the six exception masks (bits 0-5) set.
constexpr std::uint16_t kPrecisionAndRounding = 0x0F00;
constexpr std::uint16_t kExtendedPrecision = 0x0300;
constexpr std::uint16_t kExceptionMasks = 0x003F;
// SSE control register: rounding (bits 13-14) 00 = to nearest, flush to zero (bit 15) and
// denormals are zero (bit 6) off, the six exception masks (bits 7-12) set.
constexpr unsigned kSseRoundingAndFlushing = 0xE040;
constexpr unsigned kSseExceptionMasks = 0x1F80;

}  // namespace

void use_computation_rules() {
  std::uint16_t control = 0;
  asm volatile("fnstcw %0" : "=m"(control));
  control = static_cast<std::uint16_t>((control & ~kPrecisionAndRounding) | kExtendedPrecision |
                                       kExceptionMasks);
  asm volatile("fldcw %0" : : "m"(control));
  _mm_setcsr((_mm_getcsr() & ~kSseRoundingAndFlushing) | kSseExceptionMasks);
}

}  // namespace orvanel::platform
