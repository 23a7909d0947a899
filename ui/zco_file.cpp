#include "ui/zco_file.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "app/errors.h"
#include "app/text_codec.h"

namespace ui {

app::CompanyInfo Parse_Company_Info(std::string_view bytes) {
  app::CompanyInfo info;
  size_t position = 0;
  for (std::string& field : info.fields) {
    if (bytes.size() - position < 2) break;  // this field and the rest lie past the end
    const auto low = static_cast<unsigned char>(bytes[position]);
    const auto high = static_cast<unsigned char>(bytes[position + 1]);
    position += 2;
    // The count is taken as unsigned: the product never writes a field of 32 KB, and a damaged
    // count should not make a negative length. A field cut short by the end of the file keeps
    // the bytes that are there.
    const size_t length = static_cast<size_t>(low) | (static_cast<size_t>(high) << 8);
    const size_t available = std::min(length, bytes.size() - position);
    field = app::Cp1252ToUtf8(bytes.substr(position, available));
    position += available;
  }
  return info;
}

std::optional<app::CompanyInfo> Read_Company_Info_File(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return std::nullopt;
  std::ifstream in;
  if (!std::filesystem::is_directory(path, ec)) in.open(path, std::ios::binary);
  if (!in.is_open()) throw app::RuntimeError(app::err::kPathFileAccess, "Path/File access error");
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw app::RuntimeError(app::err::kPathFileAccess, "Path/File access error");
  return Parse_Company_Info(bytes);
}

}  // namespace ui
