// Jet engine — writer, rows: inserts, updates and deletes the rows of one table inside the open
// write transaction. Every change keeps what Access checks: the table's row count and autonumber,
// its page maps, every index of the table, the long values its rows own, and overflow pointers that
// keep a row's place (index entries point at the slot a row was first written to).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "data/jet/data_page.h"
#include "data/jet/index_writer.h"
#include "data/jet/long_value.h"
#include "data/jet/page_file.h"
#include "data/jet/row.h"
#include "data/jet/table_def.h"
#include "data/jet/usage_map.h"
#include "data/jet/value.h"

namespace jet {

class TableWriter {
 public:
  TableWriter(PageFile& file, PageAllocator& allocator, UsageMapWriter& maps)
      : file_(file), allocator_(allocator), maps_(maps) {}

  // Adds a row; values in column-position order. A Null long autonumber takes the next number, a
  // Null GUID autonumber a new GUID. Throws Duplicate, Required and NotSupported (an index this
  // engine cannot keep) before anything is written; TooLong and TypeMismatch may come after the
  // row's earlier long values were stored in the transaction's pages, which the statement's
  // savepoint or the caller's rollback then undoes (the file is never written before a commit).
  RowId Insert(TableDef& def, std::vector<Value> values);
  // Changes a row: one entry per column in position order, nullopt keeping the stored value (and
  // its bytes) exactly. A row that no longer fits its page moves, leaving a pointer in its slot.
  void Update(TableDef& def, RowId row, const std::vector<std::optional<Value>>& changes);
  void Delete(TableDef& def, RowId row);
  // Removes every row at once: the table's data and long-value pages are freed, its indexes
  // emptied, its row count set to 0; its autonumber keeps counting.
  void DeleteAll(TableDef& def);
  // Frees the long values of columns that have no page maps of their own (files of some other
  // writers), which only the rows lead to; those of mapped columns go with their maps' pages.
  void FreeUnmappedLongValues(const TableDef& def);

  // Puts an encoded row on a page of the table with room for it (a new page when none has) and
  // returns where it went. Counters and indexes are the caller's business.
  RowId PlaceRow(const TableDef& def, Bytes row, uint16_t flags = 0);
  // The writer of a long-value column, sharing this writer's page hints.
  LongValueWriter LongValues(const TableDef& def, const ColumnDef& column);

  // Forgets the pages it meant to write to next (after a rollback, or when pages were freed), and
  // the index entries it had not built yet (their rows are gone with the rollback).
  void Forget() {
    insertPage_.clear();
    longValuePage_.clear();
    verified_.clear();
    deferred_.clear();
  }
  void ForgetTable(uint32_t tdefPage);

  // Rows inserted into a table whose indexes are empty (a table just emptied, or made as an empty
  // copy) get their index entries gathered instead of inserted one by one; unique and required
  // keys are still checked before anything is written. SettleIndexes builds the table's indexes
  // from them in bulk (IndexWriter::Build). It must run before anything reads the table's index
  // pages or changes them otherwise: the database settles a table before a lookup in it and
  // every table before a savepoint and a commit; Update and Delete settle their table first.
  void SettleIndexes(uint32_t tdefPage);
  void SettleAllIndexes();
  // The table's indexes were just built from its rows: the check before their first change
  // (VerifyIndexes) would find nothing.
  void NoteIndexesAgree(uint32_t tdefPage) { verified_.insert(tdefPage); }

 private:
  // The column as the row stores `value`, its long value written to the column's pages.
  StoredColumn EncodeValue(const TableDef& def, const ColumnDef& column, const Value& value);

  struct LocatedRow {
    RowId header;  // where the row is listed (its id)
    RowId data;    // where its bytes are (differs after an overflow)
    bool overflowed = false;
    std::vector<uint8_t> bytes;
  };
  struct IndexChange {
    size_t index = 0;                            // into def.realIndexes
    std::optional<std::vector<uint8_t>> oldKey;  // nullopt: no entry (all Null, nulls ignored)
    std::optional<std::vector<uint8_t>> newKey;
    bool exempt = false;  // a Null in the key: Jet lets it repeat in a unique index
    // The writer that checked the new key, which inserts it without descending again.
    std::shared_ptr<IndexWriter> checker;
  };

  LocatedRow Locate(const TableDef& def, RowId id) const;
  std::vector<Value> DecodeAll(const TableDef& def, const RowView& row) const;
  // The entry key of `values` in real index `i`; nullopt when the index leaves such rows out.
  std::optional<std::vector<uint8_t>> KeyOf(const TableDef& def, size_t i,
                                            const std::vector<Value>& values, bool& exempt) const;
  // Checks the changes against the policy and unique indexes; writes nothing.
  void CheckIndexChanges(const TableDef& def, std::vector<IndexChange>& changes, RowId row);
  // Before a table's index entries first change: every index holds exactly the entries its rows
  // make. A file whose index disagrees is refused: changing it would bury the damage deeper.
  void VerifyIndexes(const TableDef& def);
  void ApplyIndexChanges(TableDef& def, const std::vector<IndexChange>& changes, RowId row);
  // A data page of the table that is not free in the global map.
  bool IsUsable(const TableDef& def, uint32_t page);
  void AssignAutoNumbers(TableDef& def, std::vector<Value>& values);
  void NoteAutoNumber(TableDef& def, const std::vector<std::optional<Value>>& changes);
  // The row count after a change of `change` rows, from the rows a clean read found where the
  // stored count was stale.
  static void CountRows(TableDef& def, int change);
  void WriteCounters(const TableDef& def);

  // The entries of one table's rows not yet in its indexes (see SettleIndexes).
  struct DeferredEntries {
    TableDef* def = nullptr;
    std::vector<IndexEntryBatch> entries;               // per real index
    std::vector<std::unordered_set<std::string>> keys;  // unique indexes: keys taken
  };
  // The table's gathered entries; starts gathering when the table has no rows and its indexes
  // no entries. nullptr: its entries go into the indexes row by row.
  DeferredEntries* Deferred(TableDef& def);

  PageFile& file_;
  PageAllocator& allocator_;
  UsageMapWriter& maps_;
  std::unordered_map<uint32_t, DeferredEntries> deferred_;  // by definition page
  // Tables whose indexes were found to agree with their rows before the first change of an entry.
  std::unordered_set<uint32_t> verified_;
  std::unordered_map<uint32_t, uint32_t> insertPage_;     // table -> data page to try first
  std::unordered_map<uint64_t, uint32_t> longValuePage_;  // table and column -> LVAL page
};

}  // namespace jet
