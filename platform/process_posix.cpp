// Stand-ins for closed standard streams, and output signals ignored.
#include "platform/process.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>

namespace orvanel::platform {

bool prepare_standard_streams() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(stream, F_GETFD) != -1) continue;
    // The lowest free number is the one just found closed.
    const int stand_in = ::open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (stand_in == -1 && ::open("/", O_RDONLY | O_DIRECTORY) == -1) return false;
  }
  return true;
}

}  // namespace orvanel::platform
