// Stand-ins for closed standard streams, and standard streams in binary mode.
#include "platform/process.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

namespace orvanel::platform {
namespace {

struct StandardStream {
  int number;
  DWORD handle_name;
  int access;
};

constexpr StandardStream kStandardStreams[] = {
    {0, STD_INPUT_HANDLE, _O_RDONLY},
    {1, STD_OUTPUT_HANDLE, _O_WRONLY},
    {2, STD_ERROR_HANDLE, _O_WRONLY},
};

bool usable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

}  // namespace

// A stream the process was started without has no handle. The C library then hands its number
// to the next file it opens and makes that file the system's standard handle as well, so that
// the screen text would land in the result file: NUL takes the number first.
bool prepare_standard_streams() {
  for (const StandardStream& stream : kStandardStreams) {
    if (!usable(reinterpret_cast<HANDLE>(::_get_osfhandle(stream.number)))) {
      const int stand_in = ::_open("NUL", stream.access | _O_BINARY);
      if (stand_in == -1) return false;
      if (stand_in != stream.number) {
        const bool moved = ::_dup2(stand_in, stream.number) == 0;
        ::_close(stand_in);
        if (!moved) return false;
      }
    }
    if (!usable(::GetStdHandle(stream.handle_name))) {
      ::SetStdHandle(stream.handle_name, reinterpret_cast<HANDLE>(::_get_osfhandle(stream.number)));
    }
    // The program writes its own line ends; no LF may become CR LF on the way out.
    ::_setmode(stream.number, _O_BINARY);
  }
  return true;
}

}  // namespace orvanel::platform
