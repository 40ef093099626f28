// Windows side of the file facts.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace orvanel::platform {

FileFacts file_facts(std::FILE* file) {
  FileFacts facts;
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file)));
  if (handle == INVALID_HANDLE_VALUE) return facts;
  switch (::GetFileType(handle)) {
    case FILE_TYPE_DISK: {
      BY_HANDLE_FILE_INFORMATION information{};
      if (::GetFileInformationByHandle(handle, &information) == 0) break;
      if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        facts.kind = FileKind::directory;
      } else {
        facts.kind = FileKind::regular;
        // The C library's ftell is 32 bits wide here; the system's length is not.
        facts.length = static_cast<std::int64_t>(
            (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) |
            information.nFileSizeLow);
      }
      break;
    }
    case FILE_TYPE_CHAR:  // NUL, the console
      facts.kind = FileKind::character_device;
      break;
    default:
      break;
  }
  return facts;
}

std::FILE* standard_input() {
  // Untranslated, as on POSIX: the reader's own rules take CR LF and Ctrl+Z.
  ::_setmode(::_fileno(stdin), _O_BINARY);
  return stdin;
}

std::string error_text(int error_number) { return std::strerror(error_number); }

int is_a_directory_error() { return EISDIR; }

int open_error(const std::string& name, int error_number) {
  if (name.empty()) return ENOENT;
  const DWORD attributes = ::GetFileAttributesA(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return EISDIR;
  }
  return error_number;
}

}  // namespace orvanel::platform
