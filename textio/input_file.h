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
  int next() {
    if (at_ == filled_ || ended_ || !gives_data_) return next_slowly();
    const int c = static_cast<unsigned char>(buffer_[at_]);
    // Those with a rule of their own take the long way.
    if (c == kCarriageReturn || c == kEndOfFileMark) return next_slowly();
    ++at_;
    ++position_;
    return c;
  }

  // The bytes read ahead and not yet consumed, as they are in the file (no text rules applied),
  // after filling the buffer when it is empty; empty at the end of the data. A reader that scans
  // them consumes what it takes with consume().
  std::string_view buffered();
  void consume(std::size_t count) {
    at_ += count;
    position_ += static_cast<std::int64_t>(count);
  }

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

  static constexpr int kCarriageReturn = '\r';
  static constexpr int kEndOfFileMark = 26;

  InputFile(std::FILE* file, bool owned);
  int next_slowly();
  int raw_next();
  void raw_unread();
  bool fill();

  std::unique_ptr<std::FILE, Closer> file_;
  // The file is read in blocks of its own, except standard input, which is read one byte at a
  // time so that what the program reads from it later (a key, more answers) is still there.
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t at_ = 0;      // the next byte of the buffer
  std::size_t filled_ = 0;  // the bytes the buffer holds
  bool gives_data_ = true;
  std::optional<std::int64_t> length_;
  std::int64_t position_ = 0;
  bool ended_ = false;
};

}  // namespace orvanel::textio
