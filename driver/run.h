// The run: parameters, loading, ranking, the split-point scan and the summary.
#pragma once

namespace orvanel::driver {

// Runs the whole program and returns its exit status: 0, also after a failure that the run
// shows; 1 when a closed standard stream can get no stand-in, before anything is done.
int run(int argc, const char* const* argv);

}  // namespace orvanel::driver
