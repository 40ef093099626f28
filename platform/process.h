// The process's standard streams, readied for output that fails.
#pragma once

namespace orvanel::platform {

// Call before any file is opened. Each standard stream (input, output, error) that is closed
// gets a stand-in, so that no file the program opens takes its number: with standard output
// closed, the screen text would otherwise land in the result file. The stand-in is /dev/null,
// or where that cannot be opened the root directory, opened for reading, on which reads and
// writes fail at once; on Windows it is NUL. And a write to a closed pipe, or past the
// process's file size limit, then fails like one on a full disk instead of ending the process.
// On Windows the standard streams are also put in binary mode: the bytes written are the bytes
// that arrive.
// False when a closed stream could get no stand-in: the process must then open no file.
[[nodiscard]] bool prepare_standard_streams();

}  // namespace orvanel::platform
