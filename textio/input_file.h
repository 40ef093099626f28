// A file opened for reading, delivered under the program's text rules.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "textio/outcome.h"

namespace orvanel::textio {

// Marks the end of the data, distinct from every byte value.
inline constexpr int kEndOfData = -1;

// The bytes of a file: a CR LF pair reads as LF, a lone CR as CR, and a byte 26 (Ctrl-Z) ends
// the data without being consumed. The position counts the raw bytes consumed. A character
// device (/dev/zero, a terminal) holds no text and may never end, so it gives no data, like an
// empty file.
class InputFile {
 public:
  // Opens the named file (the name taken unchanged). A file that cannot be opened, or a
  // directory, gives the failure that names the file as `what` ("matrix file") and the system's
  // reason.
  static Outcome<InputFile> open(const std::string& name, std::string_view what);
  // Standard input, which stays open when the reader is done with it.
  static InputFile standard_input();

  // The next character, 0..255, or kEndOfData (from then on, for good).
  int next();

  // Up to `size` bytes as they are in the file, without the text rules (a binary file); fewer
  // only at the end of the data.
  std::size_t read_bytes(char* bytes, std::size_t size);

  // At the start of a regular file, skips a UTF-8 byte-order mark (the bytes EF BB BF), which
  // spreadsheets write before the first value.
  void skip_byte_order_mark();

  bool ended() const { return ended_; }
  std::int64_t position() const { return position_; }
  // The length measured at opening; none for a file that is not a regular file (a pipe, a
  // device), which has no length.
  const std::optional<std::int64_t>& length() const { return length_; }

 private:
  struct Closer {
    bool owned = true;
    void operator()(std::FILE* file) const {
      if (owned) std::fclose(file);
    }
  };

  InputFile(std::FILE* file, bool owned);
  int raw_next();
  void raw_unread(int c);

  std::unique_ptr<std::FILE, Closer> file_;
  bool gives_data_ = true;
  std::optional<std::int64_t> length_;
  std::int64_t position_ = 0;
  bool ended_ = false;
};

}  // namespace orvanel::textio
