// Input files: opening, and the text rules of reading.
#include "textio/input_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/files.h"
#include "textio/console.h"

namespace orvanel::textio {
namespace {

constexpr int kLineFeed = '\n';
// A block of a regular file read at once.
constexpr std::size_t kBlockSize = std::size_t{1} << 20;

}  // namespace

InputFile::InputFile(std::FILE* file, bool owned)
    : file_(file, Closer{owned}), capacity_(owned ? kBlockSize : 1) {
  buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
  // The blocks are read straight into the buffer of its own.
  if (owned) std::setvbuf(file, nullptr, _IONBF, 0);
  const platform::FileFacts facts = platform::file_facts(file);
  gives_data_ = facts.kind != platform::FileKind::character_device;
  length_ = facts.length;
}

Outcome<InputFile> InputFile::open(const std::string& name, std::string_view what) {
  // Binary mode: the text rules of reading are the program's own.
  std::FILE* file = std::fopen(name.c_str(), "rb");
  int error_number = file == nullptr ? platform::open_error(name, errno) : 0;
  if (file != nullptr && platform::file_facts(file).kind == platform::FileKind::directory) {
    std::fclose(file);
    file = nullptr;
    error_number = platform::is_a_directory_error();
  }
  if (file == nullptr) {
    return Failure{"Error: cannot open the " + std::string(what) + " \"" + printable(name) +
                   "\": " + platform::error_text(error_number)};
  }
  return InputFile(file, true);
}

InputFile InputFile::standard_input() { return InputFile(platform::standard_input(), false); }

// Refills the empty buffer; false at the end of the file.
bool InputFile::fill() {
  at_ = 0;
  filled_ = std::fread(buffer_.get(), 1, capacity_, file_.get());
  return filled_ > 0;
}

int InputFile::raw_next() {
  if (at_ == filled_ && !fill()) return EOF;
  ++position_;
  return static_cast<unsigned char>(buffer_[at_++]);
}

// Gives back the byte raw_next just gave, which is still in the buffer; standard input's goes
// back to the stream, for whatever reads it next.
void InputFile::raw_unread() {
  --at_;
  --position_;
  if (!file_.get_deleter().owned) {
    std::ungetc(static_cast<unsigned char>(buffer_[at_]), file_.get());
    filled_ = at_;
  }
}

std::string_view InputFile::buffered() {
  if (ended_ || !gives_data_ || (at_ == filled_ && !fill())) return {};
  return {buffer_.get() + at_, filled_ - at_};
}

void InputFile::skip_byte_order_mark() {
  if (position_ != 0 || !length_ || !gives_data_) return;
  static constexpr std::string_view kMark = "\xEF\xBB\xBF";
  if (buffered().starts_with(kMark)) consume(kMark.size());
}

int InputFile::next_slowly() {
  if (ended_ || !gives_data_) {
    ended_ = true;
    return kEndOfData;
  }
  const int c = raw_next();
  if (c == EOF || c == kEndOfFileMark) {
    if (c == kEndOfFileMark) raw_unread();
    ended_ = true;
    return kEndOfData;
  }
  if (c == kCarriageReturn) {
    const int following = raw_next();
    if (following == kLineFeed) return kLineFeed;
    if (following != EOF) raw_unread();
  }
  return c;
}

std::size_t InputFile::read_bytes(char* bytes, std::size_t size) {
  if (!gives_data_) return 0;
  // The bytes read ahead first, then the rest straight from the file.
  const std::size_t ahead = std::min(size, filled_ - at_);
  std::memcpy(bytes, buffer_.get() + at_, ahead);
  consume(ahead);
  const std::size_t got = ahead + std::fread(bytes + ahead, 1, size - ahead, file_.get());
  position_ += static_cast<std::int64_t>(got - ahead);
  return got;
}

}  // namespace orvanel::textio
