// Difference.csv is written without a text driver: the header line tells the column order, and
// the new row is built in memory and appended with one write.
#include "yearchange/common/difference_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "app/errors.h"
#include "app/text_codec.h"
#include "data/value.h"

namespace yearchange {

namespace {

// ADO's number for a name that the row does not have; the data layer raises it for a missing
// column too.

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kLf = "\n";
constexpr std::string_view kCr = "\r";

[[noreturn]] void RaiseFileAccess(const std::string& path, int systemError) {
  throw app::RuntimeError(app::err::kPathFileAccess, "Path/File access error: " + path + " (" +
                                                         std::strerror(systemError) + ")");
}

// Owns the file descriptor of the open file.
class File {
 public:
  explicit File(const std::string& path) : path_(path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd_ < 0) {
      if (errno == ENOENT || errno == ENOTDIR) {
        throw app::RuntimeError(app::err::kFileNotFound, "File not found: " + path);
      }
      RaiseFileAccess(path, errno);
    }
  }
  ~File() { ::close(fd_); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  off_t Size() const {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) RaiseFileAccess(path_, errno);
    if (!S_ISREG(info.st_mode)) RaiseFileAccess(path_, EISDIR);
    return info.st_size;
  }

  // Up to `length` bytes from `offset`; fewer at the end of the file.
  std::string ReadAt(off_t offset, size_t length) const {
    std::string bytes(length, '\0');
    size_t done = 0;
    while (done < length) {
      const ssize_t got =
          ::pread(fd_, bytes.data() + done, length - done, offset + static_cast<off_t>(done));
      if (got < 0) {
        if (errno == EINTR) continue;
        RaiseFileAccess(path_, errno);
      }
      if (got == 0) break;
      done += static_cast<size_t>(got);
    }
    bytes.resize(done);
    return bytes;
  }

  // Appends all of `bytes`, or nothing: a failed or short write is cut back to `sizeBefore`.
  void AppendWhole(const std::string& bytes, off_t sizeBefore) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t wrote = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) {
        const int failure = wrote < 0 ? errno : ENOSPC;
        if (done > 0 && ::ftruncate(fd_, sizeBefore) != 0) {
          // The row could not be cut back; the report names the write failure all the same.
        }
        RaiseFileAccess(path_, failure);
      }
      done += static_cast<size_t>(wrote);
    }
  }

 private:
  std::string path_;
  int fd_ = -1;
};

// The header line as stored (without its line ending) and the ending it has: "\r\n", "\n", or
// empty when the file holds one line without an ending.
struct HeaderLine {
  std::string text;
  std::string_view ending;  // one of the literals above, or empty
};

HeaderLine ReadHeaderLine(const File& file, off_t size) {
  HeaderLine header;
  constexpr size_t kChunk = 4096;
  off_t offset = 0;
  while (offset < size) {
    const std::string chunk = file.ReadAt(offset, kChunk);
    if (chunk.empty()) break;
    const size_t end = chunk.find_first_of("\r\n");
    if (end == std::string::npos) {
      header.text += chunk;
      offset += static_cast<off_t>(chunk.size());
      continue;
    }
    header.text += chunk.substr(0, end);
    if (chunk[end] == '\n') {
      header.ending = kLf;
    } else {
      // A CR: look at the next byte, which may lie in the next chunk.
      const std::string next = end + 1 < chunk.size()
                                   ? chunk.substr(end + 1, 1)
                                   : file.ReadAt(offset + static_cast<off_t>(end) + 1, 1);
      header.ending = next == "\n" ? kCrLf : kCr;
    }
    break;
  }
  return header;
}

// The fields of one CSV line: split at commas outside quotes, quotes removed ("" is one quote),
// blanks around an unquoted field dropped.
std::vector<std::string> SplitCsvLine(std::string_view line) {
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  bool wasQuoted = false;
  auto finish = [&] {
    if (!wasQuoted) {
      const size_t first = field.find_first_not_of(" \t");
      const size_t last = field.find_last_not_of(" \t");
      field = first == std::string::npos ? std::string() : field.substr(first, last - first + 1);
    }
    fields.push_back(field);
    field.clear();
    wasQuoted = false;
  };
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
      wasQuoted = true;
    } else if (c == ',') {
      finish();
    } else {
      field += c;
    }
  }
  finish();
  return fields;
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
  const off_t size = file.Size();
  HeaderLine header = ReadHeaderLine(file, size);

  const bool utf8 = std::string_view(header.text).substr(0, kUtf8Bom.size()) == kUtf8Bom;
  if (utf8) header.text.erase(0, kUtf8Bom.size());
  auto asFileText = [utf8](const std::string& text) {
    return utf8 ? text : app::Utf8ToCp1252(text);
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

  const std::vector<std::string> headerNames = SplitCsvLine(header.text);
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

}  // namespace yearchange
