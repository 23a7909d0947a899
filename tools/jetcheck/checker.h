// jetcheck internals: the state one check of one file shares between its parts — who uses each
// page, the global usage map, the findings — and the entry points of the parts (usage maps, tables,
// indexes).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/jet/page_file.h"
#include "data/jet/table_def.h"
#include "tools/jetcheck/jetcheck.h"

namespace jetcheck::detail {

// What a page is used for, once a live structure has claimed it.
enum class Role : uint8_t {
  None,
  Header,     // page 0
  MapPage,    // holds usage-map rows (page 1 included); shared by every map on it
  Bitmap,     // type 0x05 page of a reference usage map
  Tdef,       // table definition page
  Data,       // a table's data page
  LongValue,  // an LVAL page of one Memo/OLE column
  Index,      // a node or leaf page of one index
};

// A live structure pages belong to, for messages and the stale-map rule.
struct Structure {
  std::string table;  // "" for file-wide structures
  std::string what;   // "table 'T'", "index 'PK' of table 'T'", ...
};

struct PageInfo {
  uint8_t type = 0;
  bool lval = false;         // type 0x01 with "LVAL" at bytes 4..7
  uint32_t owner = 0;        // bytes 4..7
  bool marked_free = false;  // set bit in the global usage map
  bool holdsRows = false;    // a data or LVAL page with a slot that is not deleted
  Role role = Role::None;
  int32_t structure = -1;
};

// Per-subject cap on listed findings, so a badly broken large file stays readable.
inline constexpr uint64_t kListedPerSubject = 20;

// A usage map as read from its row: the pages it lists and the bitmap pages it uses.
struct MapContents {
  bool ok = false;
  std::vector<uint32_t> pages;
  std::vector<uint32_t> bitmapPages;
};

// A map entry that did not turn out to be the structure's own page; judged once every live
// structure has claimed its pages (a stale bit for a page someone else now uses is tolerated).
struct StrayMapEntry {
  uint32_t page = 0;
  int32_t structure = -1;
  Role expected = Role::None;
  uint32_t tdefPage = 0;  // of the table the map belongs to
  std::string table;
  std::string map;  // "owned-pages map of table 'T'"
};

class Checker {
 public:
  Checker(const jet::PageFile& file, Report& report);

  const jet::PageFile& file() const { return file_; }
  uint32_t pageCount() const { return static_cast<uint32_t>(pages_.size()); }
  const PageInfo& page(uint32_t number) const { return pages_[number]; }
  PageInfo& page(uint32_t number) { return pages_[number]; }
  Report& report() { return report_; }

  void Problem(Kind kind, const std::string& table, const std::string& text);
  void Note(Kind kind, const std::string& table, const std::string& text);

  int32_t AddStructure(std::string table, std::string what);
  const Structure& structure(int32_t id) const { return structures_[static_cast<size_t>(id)]; }

  // Records that `structure` uses `page` as `role`. A page already used by another structure is
  // a problem (pages holding usage-map rows are shared by design). Returns false then.
  bool Claim(uint32_t page, Role role, int32_t structure, const std::string& table);

  // Reads the map row `ref` names and records the row as used by `what`. `allowNone` accepts a
  // reference to page 0 as "no map" (Access leaves free-space maps of system tables so).
  // `global`: the map of page 1, whose bits past the end of the file mean "free" and are fine.
  MapContents ReadMap(jet::UsageMapRef ref, const std::string& table, const std::string& what,
                      bool allowNone, bool global = false);
  void AddStray(StrayMapEntry entry) { strays_.push_back(std::move(entry)); }

  // The header and slot table of a data page (table, LVAL or usage-map page): free-space field,
  // slot count, slot offsets. False when the slot table cannot be used to read rows at all.
  bool CheckSlotTable(const jet::Page& page, const std::string& table, const std::string& what);

  // Steps of a whole-file check, in order.
  void Census();
  void ReadGlobalMap();
  void CheckMapPages();
  void JudgeStrays();
  void CheckPageUse(const std::vector<uint32_t>& liveTdefPages);
  void FinishFindings();

 private:
  const jet::PageFile& file_;
  Report& report_;
  std::vector<PageInfo> pages_;
  std::vector<Structure> structures_;
  std::vector<StrayMapEntry> strays_;
  int32_t mapRowsStructure_ = -1;  // every page holding usage-map rows
  // Map rows in use: (page, row) -> who uses it.
  std::map<std::pair<uint32_t, uint8_t>, std::string> mapRows_;
  // What findings are counted by, so that one kind in one table lists only so many.
  struct Subject {
    bool problem = true;  // else a note
    Kind kind = Kind::File;
    std::string table;
    auto operator<=>(const Subject&) const = default;
  };
  void Add(const Subject& subject, const std::string& text);
  std::map<Subject, uint64_t> listed_;  // per-subject counts of findings
  std::map<Subject, uint64_t> unlisted_;
};

// The checks of one local table: definition, maps, data pages, rows, long values, overflow
// rows, row count, autonumber, and then every real index against the rows.
void CheckTable(Checker& checker, const std::string& name, uint32_t tdefPage,
                std::vector<int32_t>* aceObjectIds);

// The per-table facts an index check needs, gathered while scanning the rows.
struct IndexKeys {
  std::vector<std::string> keys;  // recomputed key bytes, per row
  std::vector<uint8_t> flags;     // per row: kKey* bits
};
inline constexpr uint8_t kKeyComputed = 0x01;  // keys[row] holds the exact key
inline constexpr uint8_t kKeyAllNull = 0x02;   // every key column is NULL
inline constexpr uint8_t kKeyAnyNull = 0x04;   // some key column is NULL
inline constexpr uint8_t kKeyUnknown = 0x08;   // the row could not be decoded
// keys[row] holds the engine's key, but its text has a character whose key Access's files do not
// confirm (jet::IsSureLegacyUnit): a different stored key is a note, not a problem.
inline constexpr uint8_t kKeyUnsure = 0x10;

struct TableRows {
  std::unordered_map<int64_t, uint32_t> rowNumber;  // packed row id -> row number
  std::vector<int64_t> rowIds;                      // row number -> packed row id
  std::vector<IndexKeys> indexKeys;                 // per real index
};

void CheckIndex(Checker& checker, const jet::TableDef& def, const jet::RealIndexDef& index,
                const std::string& indexName, const TableRows& rows);

// "ab 01 ff" for messages, at most `limit` bytes.
std::string HexBytes(const uint8_t* data, size_t size, size_t limit = 24);

}  // namespace jetcheck::detail
