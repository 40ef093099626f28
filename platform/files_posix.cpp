// POSIX side of the file facts.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace orvanel::platform {

FileFacts file_facts(std::FILE* file) {
  FileFacts facts;
  struct stat status {};
  // When fstat fails, the facts stay at their defaults: kind other and no length.
  if (fstat(fileno(file), &status) != 0) return facts;
  if (S_ISREG(status.st_mode)) {
    facts.kind = FileKind::regular;
    // st_size is widened to the 64-bit length the header promises.
    facts.length = static_cast<std::int64_t>(status.st_size);
  } else if (S_ISDIR(status.st_mode)) {
    facts.kind = FileKind::directory;
  } else if (S_ISCHR(status.st_mode)) {
    facts.kind = FileKind::character_device;
  }
  return facts;
}

// POSIX streams do not translate bytes, so stdin is returned unchanged.
std::FILE* standard_input() { return stdin; }

std::string error_text(int error_number) { return std::strerror(error_number); }

int is_a_directory_error() { return EISDIR; }

// The name goes unused: the C library's error number is returned as it stands.
int open_error(const std::string&, int error_number) { return error_number; }

}  // namespace orvanel::platform
