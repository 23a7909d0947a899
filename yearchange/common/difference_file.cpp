// Difference.csv is written without a text driver: the header line tells the column order, and
// the new row is built in memory and appended with one write.
#include "yearchange/common/difference_file.h"

#include <array>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "app/errors.h"
#include "app/text_codec.h"
#include "data/value.h"
#include "platform/os.h"

namespace yearchange {

namespace {

// ADO's number for a name that the row does not have; the data layer raises it for a missing
// column too.

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kLf = "\n";
constexpr std::string_view kCr = "\r";

[[noreturn]] void RaiseFileAccess(const std::string& path, platform::Status status) {
  std::string reason = status.message();  // as the system words it ("No space left on device")
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r'))
    reason.pop_back();
  throw app::RuntimeError(app::err::kPathFileAccess,
                          "Path/File access error: " + path + " (" + reason + ")");
}

// The open file.
class File {
 public:
  explicit File(const std::string& path) : path_(path) {
    if (const platform::Status status = platform::Env::Get().Open(
            path, platform::Access::kReadWrite, platform::Creation::kOpenExisting, &file_)) {
      if (platform::Is(status, std::errc::no_such_file_or_directory) ||
          platform::Is(status, std::errc::not_a_directory)) {
        throw app::RuntimeError(app::err::kFileNotFound, "File not found: " + path);
      }
      RaiseFileAccess(path, status);
    }
  }

  uint64_t Size() const {
    platform::FileInfo info;
    if (const platform::Status status = file_->Info(&info)) RaiseFileAccess(path_, status);
    return info.size;
  }

  // Up to `length` bytes from `offset`; fewer at the end of the file.
  std::string ReadAt(uint64_t offset, size_t length) const {
    std::string bytes(length, '\0');
    size_t got = 0;
    if (const platform::Status status = file_->ReadAt(
            offset, std::span(reinterpret_cast<uint8_t*>(bytes.data()), length), &got)) {
      RaiseFileAccess(path_, status);
    }
    bytes.resize(got);
    return bytes;
  }

  // Appends all of `bytes`, or nothing: what a failed write left is cut back to `sizeBefore`.
  void AppendWhole(const std::string& bytes, uint64_t sizeBefore) {
    const platform::Status status =
        file_->Append(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    if (!status) return;
    platform::FileInfo info;
    if (!file_->Info(&info) && info.size > sizeBefore && file_->SetSize(sizeBefore)) {
      // The row could not be cut back; the report names the write failure all the same.
    }
    RaiseFileAccess(path_, status);
  }

 private:
  std::string path_;
  std::unique_ptr<platform::File> file_;
};

// The header line as stored (without its line ending) and the ending it has: "\r\n", "\n", or
// empty when the file holds one line without an ending.
struct HeaderLine {
  std::string text;
  std::string_view ending;  // one of the literals above, or empty
};

HeaderLine ReadHeaderLine(const File& file, uint64_t size) {
  HeaderLine header;
  constexpr size_t kChunk = 4096;
  uint64_t offset = 0;
  while (offset < size) {
    const std::string chunk = file.ReadAt(offset, kChunk);
    if (chunk.empty()) break;
    const size_t end = chunk.find_first_of("\r\n");
    if (end == std::string::npos) {
      header.text += chunk;
      offset += chunk.size();
      continue;
    }
    header.text += chunk.substr(0, end);
    if (chunk[end] == '\n') {
      header.ending = kLf;
    } else {
      // A CR: look at the next byte, which may lie in the next chunk.
      const std::string next =
          end + 1 < chunk.size() ? chunk.substr(end + 1, 1) : file.ReadAt(offset + end + 1, 1);
      header.ending = next == "\n" ? kCrLf : kCr;
    }
    break;
  }
  return header;
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A text as a CSV field: quoted when it holds a delimiter, a quote, a line break, or blanks at
// either end (which a reader would otherwise drop).
std::string CsvField(const std::string& text) {
  const bool needsQuotes = text.find_first_of(",\"\r\n") != std::string::npos ||
                           (!text.empty() && (text.front() == ' ' || text.front() == '\t' ||
                                              text.back() == ' ' || text.back() == '\t'));
  if (!needsQuotes) return text;
  std::string field = "\"";
  for (const char c : text) {
    if (c == '"') field += '"';
    field += c;
  }
  field += '"';
  return field;
}

}  // namespace

void Write_Difference_Entry(const CompanyYears& company, int16_t recNo, int16_t id,
                            const std::string& name, Money amount, const std::string& sign,
                            const std::string& newName) {
  const std::string path = app::JoinPath(company.ProgramFolder(), "Difference.csv");
  File file(path);
  const uint64_t size = file.Size();
  HeaderLine header = ReadHeaderLine(file, size);

  const bool utf8 = std::string_view(header.text).substr(0, kUtf8Bom.size()) == kUtf8Bom;
  if (utf8) header.text.erase(0, kUtf8Bom.size());
  auto asFileText = [utf8](const std::string& text) {
    return utf8 ? text : platform::Utf8ToAnsi(text);
  };

  // The seven values, as the columns receive them: texts quoted where needed, numbers as the
  // program writes them.
  struct Column {
    const char* name;
    std::string field;
  };
  const std::array<Column, 7> columns = {{
      {"CMP_ShortName", CsvField(asFileText(company.Code()))},
      {"AM_RecNo", std::to_string(recNo)},
      {"AM_AccId", std::to_string(id)},
      {"AM_AccName", CsvField(asFileText(name))},
      {"AM_ClosingBal", amount.ToText()},
      {"AM_ClosingBalSign", CsvField(asFileText(sign))},
      {"AM_NewName", CsvField(asFileText(newName))},
  }};

  const std::vector<std::vector<std::string>> headerRecords = SplitCsvRecords(header.text);
  const std::vector<std::string> headerNames =
      headerRecords.empty() ? std::vector<std::string>() : headerRecords.front();
  std::vector<std::string> row(headerNames.size());
  for (const Column& column : columns) {
    bool placed = false;
    for (size_t i = 0; i < headerNames.size() && !placed; ++i) {
      if (app::EqualsIgnoreAsciiCase(headerNames[i], column.name)) {
        row[i] = column.field;
        placed = true;
      }
    }
    if (!placed) {
      throw app::RuntimeError(app::err::kItemNotFound,
                              std::string("Item cannot be found in the collection: "
                                          "Difference.csv has no column ") +
                                  column.name + ".");
    }
  }

  // Rows end as the header line does; a file of one unfinished line gets the system's CRLF.
  const std::string_view ending = header.ending.empty() ? kCrLf : header.ending;
  std::string line;
  // The file's last line may lack its ending (or end in half of a CRLF): finish it first, so
  // that the new row stands on a line of its own.
  const std::string last = size > 0 ? file.ReadAt(size - 1, 1) : std::string();
  if (last == kCr && ending == kCrLf) {
    line += kLf;
  } else if (last != kLf && last != ending) {
    line += ending;
  }
  for (size_t i = 0; i < row.size(); ++i) {
    if (i > 0) line += ',';
    line += row[i];
  }
  line += ending;
  file.AppendWhole(line, size);
}

std::vector<std::vector<std::string>> SplitCsvRecords(const std::string& text) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false, wasQuoted = false, any = false;
  auto endField = [&] {
    fields.push_back(wasQuoted ? field : Trimmed(field));
    field.clear();
    wasQuoted = false;
  };
  auto endRecord = [&] {
    endField();
    if (!(fields.size() == 1 && fields[0].empty())) records.push_back(fields);
    fields.clear();
    any = false;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
      continue;
    }
    any = true;
    if (c == '"') {
      quoted = wasQuoted = true;
    } else if (c == ',') {
      endField();
    } else if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      endRecord();
    } else {
      field += c;
    }
  }
  if (any || !field.empty() || !fields.empty()) endRecord();
  return records;
}

}  // namespace yearchange
