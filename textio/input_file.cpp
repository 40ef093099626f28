// Input files: opening, and the text rules of reading.
#include "textio/input_file.h"

#include <cerrno>

#include "platform/files.h"
#include "textio/console.h"

namespace orvanel::textio {
namespace {

constexpr int kCarriageReturn = '\r';
constexpr int kLineFeed = '\n';
constexpr int kEndOfFileMark = 26;
constexpr std::size_t kBufferSize = 8192;

}  // namespace

InputFile::InputFile(std::FILE* file, bool owned) : file_(file, Closer{owned}) {
  if (owned) std::setvbuf(file, nullptr, _IOFBF, kBufferSize);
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

int InputFile::raw_next() {
  const int c = std::getc(file_.get());
  if (c != EOF) ++position_;
  return c;
}

void InputFile::raw_unread(int c) {
  std::ungetc(c, file_.get());
  --position_;
}

void InputFile::skip_byte_order_mark() {
  if (position_ != 0 || !length_ || !gives_data_) return;
  for (const int mark : {0xEF, 0xBB, 0xBF}) {
    if (raw_next() != mark) {
      // Not a mark: start again from the first byte.
      std::fseek(file_.get(), 0, SEEK_SET);
      position_ = 0;
      return;
    }
  }
}

int InputFile::next() {
  if (ended_ || !gives_data_) {
    ended_ = true;
    return kEndOfData;
  }
  const int c = raw_next();
  if (c == EOF || c == kEndOfFileMark) {
    if (c == kEndOfFileMark) raw_unread(c);
    ended_ = true;
    return kEndOfData;
  }
  if (c == kCarriageReturn) {
    const int following = raw_next();
    if (following == kLineFeed) return kLineFeed;
    if (following != EOF) raw_unread(following);
  }
  return c;
}

std::size_t InputFile::read_bytes(char* bytes, std::size_t size) {
  if (!gives_data_) return 0;
  const std::size_t got = std::fread(bytes, 1, size, file_.get());
  position_ += static_cast<std::int64_t>(got);
  return got;
}

}  // namespace orvanel::textio
