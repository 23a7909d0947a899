// jetcheck — an independent verifier of Jet 4 (.mdb) files, for the tests and tools that write
// them. Owns the rules a sound file must follow (page use against every usage map, rows against
// their table definition and every index, long-value chains, overflow rows, free-space fields) and
// the report of what breaks them. It parses index pages, usage-map rows and definition streams
// itself so that a fault of the engine's readers does not hide the same fault in a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jetcheck {

// What a finding is about. Tests match on it; the tool prints KindName() in brackets.
enum class Kind {
  File,             // the file cannot be opened or checked at all, or its size is wrong
  Catalog,          // MSysObjects rows and what they point at
  TableDefinition,  // TDEF pages: lengths, counts, descriptors
  UsageMap,         // table, index and long-value maps and their definition pages
  GlobalUsageMap,   // page 1: free pages against pages in use
  DataPage,         // data-page headers: free space, slot table
  Row,              // a stored row against its table definition
  RowCount,         // TDEF row count against the live rows
  AutoNumber,       // TDEF autonumber counter against the column's values
  Overflow,         // 0x4000 pointers and their 0x8000 targets
  LongValue,        // Memo/OLE references, LVAL rows and chains
  IndexTree,        // index pages: shape, links, node entries, masks, free space, ownership
  IndexEntries,     // entries against rows: count, order, row ids, coverage
  IndexKey,         // stored key bytes against the key recomputed from the row
  UniqueIndex,      // duplicate keys in a unique index
  Permissions,      // MSysACEs rows
  Leak,             // pages or rows nothing uses but that are not marked free
};

const char* KindName(Kind kind);

// One rule broken. `table` is the table concerned ("" for file-wide findings); `text` is the
// whole line after the kind, naming table, index, page and slot as they apply.
struct Finding {
  Kind kind = Kind::File;
  std::string table;
  std::string text;
};

struct Counts {
  uint32_t pages = 0;
  uint32_t freePages = 0;    // marked free in the global usage map
  uint32_t leakedPages = 0;  // neither used by anything nor marked free
  uint32_t tables = 0;       // local tables, system tables included
  uint64_t rows = 0;         // live rows of all tables
  uint64_t longValues = 0;   // Memo/OLE values stored outside their row
  uint32_t indexes = 0;      // real indexes
  uint64_t indexEntries = 0;
  uint64_t keysNotRecomputed = 0;  // entries whose key the key encoder cannot produce
  uint64_t findingsNotListed = 0;  // over the per-subject cap; counted in problems/notes
};

struct Report {
  // False when the file could not be checked at all (missing, not a Jet 4 database, wrong
  // password); problems then holds the reason.
  bool checked = false;
  std::vector<Finding> problems;  // a file with any of these is not sound
  std::vector<Finding> notes;     // tolerated: what Access itself leaves behind
  uint64_t problemCount = 0;      // including findings over the cap
  uint64_t noteCount = 0;
  Counts counts;

  bool sound() const { return checked && problemCount == 0; }
  // One line with the counts and the verdict.
  std::string Summary(const std::string& path) const;
};

// "problem [index-key] table 'T', index 'PK', page 12: ..." / "note [leak] ...".
std::string FormatProblem(const Finding& finding);
std::string FormatNote(const Finding& finding);

// Checks the whole file: every table, system tables included. Never throws for anything the
// file contains; an unreadable structure is a problem of the report.
Report CheckFile(const std::string& path, const std::string& password = "");

}  // namespace jetcheck
