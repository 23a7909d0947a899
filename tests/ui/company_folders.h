// Builds data folders of company folders and company information files for the tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <stdexcept>
#include <string>

namespace ui_test {

// The bytes of an information file holding these fields (8-bit text, as the product writes it).
inline std::string ZcoBytes(std::initializer_list<std::string> fields) {
  std::string bytes;
  for (const std::string& field : fields) {
    bytes.push_back(static_cast<char>(field.size() & 0xFF));
    bytes.push_back(static_cast<char>((field.size() >> 8) & 0xFF));
    bytes += field;
  }
  return bytes;
}

// A fresh folder under the system's temporary folder, removed with its contents at the end.
class TempFolder {
 public:
  TempFolder() {
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const std::filesystem::path candidate =
          std::filesystem::temp_directory_path() / ("yc-ui-" + std::to_string(random()));
      if (std::filesystem::create_directory(candidate)) path_ = candidate;
    }
    if (path_.empty()) throw std::runtime_error("no temporary folder could be made");
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // As the settings file gives the data folder: with a trailing separator.
  std::string DataFolder() const { return (path_ / "").string(); }

  void AddFolder(const std::string& name) const {
    std::filesystem::create_directories(path_ / name);
  }

  void AddFile(const std::string& relativePath, const std::string& bytes) const {
    const std::filesystem::path file = path_ / relativePath;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << bytes;
  }

  // Whether names that differ in letter case only are different files here (Linux), or the same
  // (Windows).
  bool NamesAreCaseSensitive() const {
    AddFile("case-probe", "");
    const bool sensitive = !std::filesystem::exists(path_ / "CASE-PROBE");
    std::filesystem::remove(path_ / "case-probe");
    return sensitive;
  }

  // A company folder with its information file.
  void AddCompany(const std::string& folder, std::initializer_list<std::string> fields) const {
    AddFile(folder + "/" + folder + ".zco", ZcoBytes(fields));
  }

 private:
  std::filesystem::path path_;
};

}  // namespace ui_test
