// What the tests of the platform seam share: a fresh folder of their own, files written and read
// behind the seam's back (through the standard library), and the seam's calls that must succeed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <span>
#include <string>

#include "platform/os.h"

namespace platform_test {

namespace fs = std::filesystem;

// A UTF-8 path as the standard library takes it on every platform (on Windows a plain string
// would be read in the ANSI code page).
inline fs::path PathOf(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string Utf8Of(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// A fresh folder of its own in the system's temporary folder, removed with everything in it.
class Folder {
 public:
  Folder() {
    const fs::path temporary = fs::temp_directory_path();
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      char name[32];
      std::snprintf(name, sizeof name, "yc-platform-%08x", static_cast<unsigned>(random()));
      std::error_code ec;
      if (fs::create_directory(temporary / name, ec)) path_ = Utf8Of(temporary / name);
    }
    EXPECT_FALSE(path_.empty()) << "no folder of its own in " << temporary;
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(PathOf(path_), ec);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  std::string operator/(const std::string& name) const { return platform::JoinPath(path_, name); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(PathOf(path), std::ios::binary) << bytes;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(PathOf(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(PathOf(path), ec);
}

inline std::span<const uint8_t> Bytes(const std::string& text) {
  return std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

inline std::unique_ptr<platform::File> OpenOrFail(
    const std::string& path, platform::Access access,
    platform::Creation creation = platform::Creation::kOpenExisting) {
  std::unique_ptr<platform::File> file;
  const platform::Status status = platform::Env::Get().Open(path, access, creation, &file);
  EXPECT_FALSE(status) << path << ": " << platform::ErrorText(status);
  return file;
}

inline std::string ReadAll(platform::File& file) {
  std::string bytes(1 << 16, '\0');
  size_t got = 0;
  EXPECT_FALSE(
      file.ReadAt(0, std::span(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()), &got));
  bytes.resize(got);
  return bytes;
}

}  // namespace platform_test
