// What the system knows of an open file: its kind and, for a regular file, its length.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace orvanel::platform {

enum class FileKind { regular, directory, character_device, other };

struct FileFacts {
  FileKind kind = FileKind::other;
  std::optional<std::int64_t> length;  // bytes, regular files only; 64 bits on every system
};

FileFacts file_facts(std::FILE* file);

// Standard input as a stream of bytes, untranslated.
std::FILE* standard_input();

// The system's text for an error number ("No such file or directory").
std::string error_text(int error_number);

// The error number of a directory opened for reading, which POSIX systems let be opened.
int is_a_directory_error();

// Why the file `name` could not be opened, from the error number the C library set: the same
// number on every system for the same cause. A directory gives is_a_directory_error() and an
// empty name the number of a missing file, where Windows gives "Permission denied" and
// "Invalid argument".
int open_error(const std::string& name, int error_number);

}  // namespace orvanel::platform
