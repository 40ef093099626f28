// What the system tells of an open file: a regular file's length in 64 bits, past the 2 GiB a
// 32-bit position reaches (the C library's ftell on Windows).
#include "platform/files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "support/scratch.h"

namespace orvanel::platform {
namespace {

TEST(FileFacts, LengthOfARegularFile) {
  const test_support::Scratch scratch;
  const std::filesystem::path path = scratch.dir() / "m.txt";
  // Sparse where the file system allows: no disk space is used.
  for (const std::uintmax_t length :
       {std::uintmax_t{0}, std::uintmax_t{7}, (std::uintmax_t{3} << 30) + 5}) {
    SCOPED_TRACE(length);
    test_support::write_file(path, "");
    std::filesystem::resize_file(path, length);
    std::FILE* file = std::fopen(path.string().c_str(), "rb");
    ASSERT_NE(file, nullptr);
    const FileFacts facts = file_facts(file);
    std::fclose(file);
    EXPECT_EQ(facts.kind, FileKind::regular);
    EXPECT_EQ(facts.length, static_cast<std::int64_t>(length));
  }
}

}  // namespace
}  // namespace orvanel::platform
