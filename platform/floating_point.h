// The floating-point rules of the computation, in the thread that computes.
#pragma once

namespace orvanel::platform {

// Sets the calling thread's floating-point control to the rules the results are defined by:
// extended precision with a 64-bit significand for long double, round to nearest, every
// exception masked (0 / 0 gives a quiet NaN and nothing stops). A thread starts with the
// control its system gives it, so every thread that computes calls this first.
void use_computation_rules();

}  // namespace orvanel::platform
