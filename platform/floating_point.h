// The floating-point rules of the computation, in the thread that computes.
#pragma once

namespace orvanel::platform {

// Sets the calling thread's floating-point control to the rules the results are defined by:
// round to nearest, every exception masked (0 / 0 gives a quiet NaN and nothing stops). The
// program's arithmetic is float and double alone; where the x87 unit exists its precision is
// the full 64-bit significand as well, the format the tests check the integer roundings
// against. A thread starts with the control its system gives it, so every thread that computes
// calls this first.
void use_computation_rules();

}  // namespace orvanel::platform
