// jetcheck — the report: kind names, finding lines and the summary line.
#include <cstdio>
#include <string>

#include "tools/jetcheck/jetcheck.h"

namespace jetcheck {

namespace {

// 1234567 -> "1,234,567": the summary is read by people.
std::string Grouped(uint64_t value) {
  std::string digits = std::to_string(value);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

std::string Plural(uint64_t count, const char* one, const char* many) {
  return Grouped(count) + " " + (count == 1 ? one : many);
}

}  // namespace

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::File:
      return "file";
    case Kind::Catalog:
      return "catalog";
    case Kind::TableDefinition:
      return "table-definition";
    case Kind::UsageMap:
      return "usage-map";
    case Kind::GlobalUsageMap:
      return "global-usage-map";
    case Kind::DataPage:
      return "data-page";
    case Kind::Row:
      return "row";
    case Kind::RowCount:
      return "row-count";
    case Kind::AutoNumber:
      return "autonumber";
    case Kind::Overflow:
      return "overflow";
    case Kind::LongValue:
      return "long-value";
    case Kind::IndexTree:
      return "index-tree";
    case Kind::IndexEntries:
      return "index-entries";
    case Kind::IndexKey:
      return "index-key";
    case Kind::UniqueIndex:
      return "unique-index";
    case Kind::Permissions:
      return "permissions";
    case Kind::Leak:
      return "leak";
  }
  return "unknown";
}

std::string FormatProblem(const Finding& finding) {
  return std::string("problem [") + KindName(finding.kind) + "] " + finding.text;
}

std::string FormatNote(const Finding& finding) {
  return std::string("note [") + KindName(finding.kind) + "] " + finding.text;
}

std::string Report::Summary(const std::string& path) const {
  std::string line = "jetcheck: " + path + ": ";
  if (!checked) return line + "not checked: " + (problems.empty() ? "" : problems.front().text);
  line += Plural(counts.tables, "table", "tables") + ", " + Plural(counts.rows, "row", "rows") +
          ", " + Plural(counts.longValues, "long value", "long values") + ", " +
          Plural(counts.indexes, "index", "indexes") + " with " +
          Plural(counts.indexEntries, "entry", "entries");
  if (counts.keysNotRecomputed > 0) {
    line += " (" + Grouped(counts.keysNotRecomputed) + " keys not recomputed)";
  }
  line += ", " + Plural(counts.pages, "page", "pages") + " (" + Grouped(counts.freePages) +
          " free, " + Grouped(counts.leakedPages) + " leaked): ";
  line += problemCount == 0 ? "sound" : Plural(problemCount, "problem", "problems");
  line += ", " + Plural(noteCount, "note", "notes");
  return line;
}

}  // namespace jetcheck
