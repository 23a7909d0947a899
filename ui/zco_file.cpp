#include "ui/zco_file.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/errors.h"
#include "platform/os.h"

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
    field = platform::AnsiToUtf8(bytes.substr(position, available));
    position += available;
  }
  return info;
}

std::optional<app::CompanyInfo> Read_Company_Info_File(const std::string& path) {
  const app::RuntimeError unreadable(app::err::kPathFileAccess, "Path/File access error");
  platform::Env& env = platform::Env::Get();
  platform::FileInfo info;
  const platform::Status status = env.Stat(path, &info);
  if (!status && info.kind == platform::FileKind::kMissing) return std::nullopt;
  // Not knowing whether the file is there (a folder that cannot be searched, a loop of links) is
  // not the same as its absence: the company is there, only unreadable. So is a folder, a pipe
  // or a device of that name, which is not opened.
  std::unique_ptr<platform::File> in;
  if (status || env.Open(path, platform::Access::kRead, platform::Creation::kOpenExisting, &in)) {
    throw unreadable;
  }
  std::string bytes;
  std::vector<uint8_t> chunk(64 * 1024);
  for (;;) {
    size_t got = 0;
    if (in->ReadAt(bytes.size(), chunk, &got)) throw unreadable;
    if (got == 0) break;
    bytes.append(reinterpret_cast<const char*>(chunk.data()), got);
  }
  return Parse_Company_Info(bytes);
}

std::optional<std::string> Company_Code_Problem(std::string_view code) {
  if (code.empty()) return std::string("its company code is empty");
  for (size_t i = 0; i < code.size(); ++i) {
    const auto byte = static_cast<unsigned char>(code[i]);
    // C0 controls, DEL, and the C1 controls U+0080 to U+009F (C2 80 to C2 9F in UTF-8).
    const bool c1 =
        byte == 0xC2 && i + 1 < code.size() && static_cast<unsigned char>(code[i + 1]) <= 0x9F;
    if (byte < 0x20 || byte == 0x7F || c1) {
      return std::string("its company code holds a control character");
    }
  }
  if (code.find_first_of("/\\") != std::string_view::npos ||
      code.find("..") != std::string_view::npos || code == ".") {
    return std::string("its company code is a path, not a name");
  }
  return std::nullopt;
}

}  // namespace ui
