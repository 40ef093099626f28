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

// The error number of a directory opened for reading, which the system lets be opened.
int is_a_directory_error();

}  // namespace orvanel::platform
