// A standard stream the process lacks gets NUL as a stand-in before any file is opened, so that
// a file never takes its number and with it the system's standard handle; and the standard
// streams are binary.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "platform/process.h"

namespace orvanel::platform {
namespace {

struct Observed {
  bool prepared = false;
  int file_number = -1;
  bool stream_open = false;
  DWORD handle_type = FILE_TYPE_UNKNOWN;
  int earlier_mode = -1;
};

TEST(StandardStreams, MissingStreamsGetNul) {
  const struct {
    int number;
    DWORD handle_name;
  } streams[] = {{0, STD_INPUT_HANDLE}, {1, STD_OUTPUT_HANDLE}, {2, STD_ERROR_HANDLE}};
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "orvanel-stand-in";
  for (const auto& stream : streams) {
    SCOPED_TRACE(stream.number);
    // The test's own stream is put aside, and the process looks as if started without it.
    const int saved = ::_dup(stream.number);
    ASSERT_NE(saved, -1);
    ::_close(stream.number);
    ::SetStdHandle(stream.handle_name, nullptr);
    Observed seen;
    seen.prepared = prepare_standard_streams();
    std::FILE* opened = std::fopen(file.string().c_str(), "wb");
    seen.file_number = opened != nullptr ? ::_fileno(opened) : -1;
    seen.stream_open = ::_get_osfhandle(stream.number) != -1;
    seen.handle_type = ::GetFileType(::GetStdHandle(stream.handle_name));
    seen.earlier_mode = ::_setmode(stream.number, _O_BINARY);
    if (opened != nullptr) std::fclose(opened);
    ::_dup2(saved, stream.number);
    ::_close(saved);

    EXPECT_TRUE(seen.prepared);
    EXPECT_GT(seen.file_number, 2);
    EXPECT_TRUE(seen.stream_open);
    EXPECT_EQ(seen.handle_type, static_cast<DWORD>(FILE_TYPE_CHAR));  // NUL
    EXPECT_EQ(seen.earlier_mode, _O_BINARY);
  }
  std::filesystem::remove(file);
}

TEST(StandardStreams, PresentStreamsAreKeptAndMadeBinary) {
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  ASSERT_TRUE(prepare_standard_streams());
  EXPECT_EQ(::GetStdHandle(STD_OUTPUT_HANDLE), output);
  for (const int number : {0, 1, 2}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(::_setmode(number, _O_BINARY), _O_BINARY);
  }
  // Back to the mode the test's own output had.
  ::_setmode(1, _O_TEXT);
}

}  // namespace
}  // namespace orvanel::platform
