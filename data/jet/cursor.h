// Jet engine — layer 7: walking a table's live rows. A scan visits the data pages of the table's
// owned map in page order and slots in slot order; a row list (from an index) visits given rows.
#pragma once

#include <cstdint>
#include <vector>

#include "data/jet/data_page.h"
#include "data/jet/long_value.h"
#include "data/jet/page_file.h"
#include "data/jet/row.h"
#include "data/jet/table_def.h"
#include "data/jet/value.h"

namespace jet {

// After a read of every page in `def`'s owned-pages map (`dataPages`) found `found` rows: where
// that disagrees with the definition's count, decides whether the count is stale or rows were
// lost. Stale when the read was clean — every page of the map a whole data page of this table
// (slot table in order, free-space field exact) and no page of the table's own outside its map
// holding rows: then `found` is noted in def.foundRowCount. Otherwise throws Corrupt naming the
// table and the page, as a damaged page must not make rows vanish without a word.
void ReconcileRowCount(const PageFile& file, const TableDef& def,
                       const std::vector<uint32_t>& dataPages, uint32_t found);

// Iterates rows of one table. Borrows the PageFile and TableDef, which must outlive it. Any
// failure is an Error whose message names the table and the page.
class RowCursor {
 public:
  // Table order. `dataPages` is the owned-pages map of the table, ascending.
  static RowCursor Scan(const PageFile& file, const TableDef& def, std::vector<uint32_t> dataPages);
  // The given rows in the given order; rows deleted since the list was made are skipped.
  static RowCursor OverRows(const PageFile& file, const TableDef& def, std::vector<RowId> rows);

  RowCursor(RowCursor&&) noexcept = default;
  RowCursor& operator=(RowCursor&&) noexcept = default;

  // Moves to the next live row; false once past the last.
  bool Next();

  const TableDef& def() const { return *def_; }
  // Where the row is listed: an overflowed row keeps its original page and slot.
  RowId rowId() const { return rowId_; }
  const RowView& row() const { return row_; }
  Value Get(const ColumnDef& column) const;
  std::vector<Value> GetAll() const;  // column-position order

 private:
  RowCursor(const PageFile& file, const TableDef& def);
  bool NextInScan();
  bool NextInList();
  // Reads the row at `id` (following overflow pointers) into row_; false if it is deleted.
  bool Load(RowId id, const DataPageView& view);
  [[noreturn]] void Fail(const Error& error, uint32_t page) const;

  const PageFile* file_;
  const TableDef* def_;
  LongValueReader longValues_;
  bool scan_ = true;
  std::vector<uint32_t> pages_;
  // A scan that ends with another number of rows than the table counts has met a damaged page
  // or a stale count (ReconcileRowCount); checked only when the table was not changed while the
  // scan ran.
  uint32_t expectedRows_ = 0;
  uint64_t changesAtStart_ = 0;
  uint32_t rowsSeen_ = 0;
  std::vector<RowId> rows_;
  size_t next_ = 0;  // next page (scan) or next row (list)
  PagePtr page_;     // current scan page
  uint16_t slot_ = 0;
  uint16_t slotCount_ = 0;
  PagePtr rowPage_;  // page the current row's bytes are on (differs after an overflow)
  RowId rowId_;
  RowView row_;
};

}  // namespace jet
