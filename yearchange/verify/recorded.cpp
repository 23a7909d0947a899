// Difference.csv read back for verify (see recorded.h).
#include "yearchange/verify/recorded.h"

#include <charconv>
#include <memory>
#include <optional>

#include "app/state.h"
#include "app/text_codec.h"
#include "platform/os.h"
#include "yearchange/common/difference_file.h"

namespace yearchange::verify {

namespace {

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::unique_ptr<platform::File> file;
  std::string bytes;
  if (platform::Env::Get().Open(path, platform::Access::kRead, platform::Creation::kOpenExisting,
                                &file) ||
      platform::ReadWholeFile(*file, &bytes)) {
    return std::nullopt;
  }
  return bytes;
}

}  // namespace

std::vector<RecordedEntry> ReadRecordedEntries(const CompanyYears& company) {
  const std::optional<std::string> bytes =
      ReadWholeFile(app::JoinPath(company.ProgramFolder(), "Difference.csv"));
  if (!bytes) return {};
  static constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
  const bool utf8 = std::string_view(*bytes).substr(0, kUtf8Bom.size()) == kUtf8Bom;
  const std::string text = utf8 ? bytes->substr(kUtf8Bom.size()) : platform::AnsiToUtf8(*bytes);
  const std::vector<std::vector<std::string>> records = SplitCsvRecords(text);
  if (records.empty()) return {};
  auto column = [&](std::string_view name) -> std::optional<size_t> {
    for (size_t i = 0; i < records[0].size(); ++i) {
      if (app::EqualsIgnoreAsciiCase(records[0][i], name)) return i;
    }
    return std::nullopt;
  };
  const auto code = column("CMP_ShortName"), id = column("AM_AccId"), name = column("AM_AccName"),
             newName = column("AM_NewName");
  if (!code || !id || !name) return {};
  std::vector<RecordedEntry> entries;
  for (size_t r = 1; r < records.size(); ++r) {
    const std::vector<std::string>& record = records[r];
    auto field = [&](std::optional<size_t> at) {
      return at && *at < record.size() ? record[*at] : std::string();
    };
    if (field(code) != company.Code()) continue;
    RecordedEntry entry;
    const std::string idText = field(id);
    const auto [end, error] =
        std::from_chars(idText.data(), idText.data() + idText.size(), entry.id);
    if (error != std::errc() || end != idText.data() + idText.size()) continue;
    entry.name = field(name);
    entry.newName = field(newName);
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace yearchange::verify
