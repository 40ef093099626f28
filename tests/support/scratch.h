// Files for tests: a scratch directory of given files, and reading a file whole.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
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
    // A name no other test process takes: create_directory fails for one that exists.
    static std::mt19937_64 names(
        std::random_device{}() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    do {
      dir_ = fs::temp_directory_path() / ("orvanel-test-" + std::to_string(names()));
    } while (!fs::create_directory(dir_));
    for (const auto& [name, bytes] : files) write_file(dir_ / name, bytes);
  }
  ~Scratch() {
    if (testing::Test::HasFailure()) {
      std::cerr << "kept " << dir_.string() << "\n";
    } else {
      std::error_code ignored;
      fs::remove_all(dir_, ignored);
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
