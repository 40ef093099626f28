// POSIX side of the floating-point rules: the system starts every thread with them (the x87
// control word 0x37F on x86-64, the IEEE defaults elsewhere), so there is nothing to set.
#include "platform/floating_point.h"

namespace orvanel::platform {

void use_computation_rules() {}

}  // namespace orvanel::platform
