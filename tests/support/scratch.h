// Files for tests: a scratch directory of given files, and reading a file whole.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

namespace orvanel::test_support {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A scratch directory holding the given files; removed at the end unless the test failed.
class Scratch {
 public:
  explicit Scratch(const std::map<std::string, std::string>& files = {}) {
    std::string pattern = (fs::temp_directory_path() / "orvanel-test-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    for (const auto& [name, bytes] : files) write_file(dir_ / name, bytes);
  }
  ~Scratch() {
    if (testing::Test::HasFailure()) {
      std::cerr << "kept " << dir_ << "\n";
    } else {
      fs::remove_all(dir_);
    }
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const fs::path& dir() const { return dir_; }
  // The path of a file in the directory, written with these bytes.
  std::string file(const std::string& name, const std::string& bytes) const {
    write_file(dir_ / name, bytes);
    return (dir_ / name).string();
  }

 private:
  fs::path dir_;
};

}  // namespace orvanel::test_support
