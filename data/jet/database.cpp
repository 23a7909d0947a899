// Jet engine — layer 10: the database (see database.h).
#include "data/jet/database.h"

#include <vector>

#include "data/jet/index_key.h"
#include "data/jet/index_reader.h"
#include "data/jet/relationships.h"
#include "data/jet/schema_writer.h"
#include "data/jet/usage_map.h"

namespace jet {

Database::Database(std::unique_ptr<PageFile> file, DatabaseHeader header, Catalog catalog)
    : file_(std::move(file)),
      header_(std::move(header)),
      catalog_(std::move(catalog)),
      allocator_(*file_),
      maps_(*file_, allocator_),
      writer_(*file_, allocator_, maps_) {}

Database::~Database() {
  if (file_->inTransaction()) file_->Rollback();
}

std::unique_ptr<Database> Database::Open(const std::string& path, const std::string& password,
                                         OpenMode mode) {
  std::unique_ptr<PageFile> file = PageFile::Open(path, mode);
  std::string context = "database '" + path + "'";
  try {
    std::vector<uint8_t> first(kPageSize);
    first.resize(file->ReadRaw(0, first.data(), first.size()));
    DatabaseHeader header = DatabaseHeader::Decode(first);
    if (file->fileSize() % kPageSize != 0) {
      ThrowCorrupt("file size " + std::to_string(file->fileSize()) +
                   " is not a whole number of 4096-byte pages (truncated?)");
    }
    header.CheckPassword(password);
    file->SetEncodingKey(header.encodingKey);
    Catalog catalog = Catalog::Read(*file);
    return std::unique_ptr<Database>(
        new Database(std::move(file), std::move(header), std::move(catalog)));
  } catch (const Error& e) {
    RethrowWithContext(e, context);
  }
}

std::vector<std::string> Database::UserTableNames() const {
  std::vector<std::string> names;
  for (const CatalogObject* object : catalog_.Tables(true))
    names.push_back(object->name);
  return names;
}

const TableDef& Database::Load(const CatalogObject& object) const {
  uint32_t page = object.tdefPage();
  auto found = tables_.find(page);
  if (found != tables_.end() && found->second->live) return *found->second;
  try {
    std::vector<uint32_t> pages;
    std::vector<uint8_t> stream = ReadTdefStream(*file_, page, &pages);
    TableDef def = TableDef::Parse(object.name, page, stream);
    def.tdefPages = std::move(pages);
    if (found != tables_.end()) {
      *found->second = std::move(def);  // same address: virtual tables may hold it
      return *found->second;
    }
    return *tables_.emplace(page, std::make_unique<TableDef>(std::move(def))).first->second;
  } catch (const Error& e) {
    RethrowWithContext(e, "table '" + object.name + "', page " + std::to_string(page));
  }
}

const TableDef* Database::FindTable(std::string_view name) const {
  const CatalogObject* object = catalog_.FindTable(name);
  return object ? &Load(*object) : nullptr;
}

const TableDef& Database::Table(std::string_view name) const {
  const TableDef* def = FindTable(name);
  if (!def) throw Error(Error::Kind::NoSuchTable, "no table named '" + std::string(name) + "'");
  return *def;
}

const std::vector<uint32_t>& Database::DataPages(const TableDef& table) const {
  auto found = dataPages_.find(table.tdefPage);
  if (found != dataPages_.end()) return found->second;
  try {
    std::vector<uint32_t> pages = UsageMap::Read(*file_, table.ownedPages).pages();
    return dataPages_.emplace(table.tdefPage, std::move(pages)).first->second;
  } catch (const Error& e) {
    RethrowWithContext(e,
                       "table '" + table.name + "', page " + std::to_string(table.ownedPages.page));
  }
}

RowCursor Database::Scan(const TableDef& table) const {
  return RowCursor::Scan(*file_, table, DataPages(table));
}

std::optional<RowCursor> Database::Seek(const TableDef& table, const RealIndexDef& index,
                                        std::span<const Value> values) const {
  std::vector<uint8_t> key;
  bool exact = false;
  if (values.empty() || !BuildLookupKey(table, index, values, key, exact)) return std::nullopt;
  writer_.SettleIndexes(table.tdefPage);
  IndexReader reader(*file_, table, index);
  return RowCursor::OverRows(*file_, table, reader.FindPrefix(key));
}

std::optional<RowCursor> Database::ReadRow(const TableDef& table, RowId id) const {
  RowCursor cursor = RowCursor::OverRows(*file_, table, {id});
  if (!cursor.Next()) return std::nullopt;
  return cursor;
}

// --- transactions ------------------------------------------------------------------------------

void Database::Reload() {
  if (rules_) rules_->Forget();
  allocator_.Forget();
  writer_.Forget();
  dataPages_.clear();
  catalog_ = Catalog::Read(*file_);
  for (auto& [page, def] : tables_) {
    const CatalogObject* object = nullptr;
    for (const CatalogObject* table : catalog_.Tables(false)) {
      if (table->tdefPage() == page) object = table;
    }
    def->live = false;
    if (object) Load(*object);
  }
}

bool Database::RefreshIfChanged() {
  if (file_->inTransaction() || !file_->ChangedSinceLastLook()) return false;
  Reload();
  return true;
}

void Database::Begin() {
  if (file_->inTransaction()) {
    throw Error(Error::Kind::NotSupported, "a transaction is already open on '" + path() + "'");
  }
  if (file_->Begin()) Reload();
  implicitTransaction_ = false;
}

void Database::Commit() {
  // A transaction the caller opened is on the disk when Commit returns; one of a single statement
  // does not wait for it (as Jet flushes its implicit transactions lazily).
  const bool waitForDisk = !implicitTransaction_;
  try {
    if (file_->inTransaction()) writer_.SettleAllIndexes();
    if (file_->dirtyCount() > 0) {
      allocator_.TrimFileEnd();
      file_->Commit(&allocator_.FreePages(), waitForDisk);
    } else {
      file_->Commit(nullptr, waitForDisk);
    }
  } catch (...) {
    implicitTransaction_ = false;
    statementDepth_ = 0;
    // What failed is what the caller must hear of; a file left half-built cannot be read again.
    try {
      Reload();
    } catch (const Error&) {
    }
    throw;
  }
}

void Database::Rollback() {
  if (!file_->inTransaction()) return;
  file_->Rollback();
  implicitTransaction_ = false;
  statementDepth_ = 0;
  Reload();
}

void Database::Savepoint(int level) {
  if (!file_->inTransaction()) return;
  // What a rollback to the savepoint restores holds every index entry of the rows before it.
  writer_.SettleAllIndexes();
  file_->Savepoint(level);
}

void Database::ReleaseSavepoint(int level) {
  if (file_->inTransaction()) file_->ReleaseSavepoint(level);
}

void Database::RollbackToSavepoint(int level) {
  if (!file_->inTransaction()) return;
  file_->RollbackToSavepoint(level);
  Reload();
}

void Database::BeginStatement() {
  if (!file_->inTransaction()) {
    if (file_->Begin()) Reload();
    implicitTransaction_ = true;
  }
  ++statementDepth_;
}

void Database::CommitStatement() {
  if (implicitTransaction_ && file_->inTransaction()) Commit();
}

void Database::EndStatement(bool succeeded) {
  if (statementDepth_ > 0) --statementDepth_;
  if (!implicitTransaction_ || statementDepth_ > 0) return;
  if (file_->inTransaction()) {  // else committed already, at CommitStatement
    if (succeeded) {
      Commit();
    } else {
      Rollback();
    }
  }
  implicitTransaction_ = false;
}

void Database::Sync() {
  file_->Sync();
}

template <typename Change>
void Database::InStatement(Change change) {
  BeginStatement();
  try {
    change();
  } catch (...) {
    // Inside a longer transaction the caller decides; on its own the change is undone whole.
    EndStatement(false);
    throw;
  }
  EndStatement(true);
}

TableDef& Database::Mutable(const TableDef& table) {
  auto found = tables_.find(table.tdefPage);
  if (found == tables_.end() || found->second.get() != &table || !table.live) {
    throw Error(Error::Kind::NoSuchTable, "table '" + table.name + "' no longer exists");
  }
  return *found->second;
}

void Database::Forget(const TableDef& table) const {
  dataPages_.erase(table.tdefPage);
}

RowId Database::InsertRow(const TableDef& table, std::vector<Value> values) {
  RowId id;
  InStatement([&] {
    id = rules().Insert(table, std::move(values), [&](std::vector<Value> checked) {
      RowId written = writer_.Insert(Mutable(table), std::move(checked));
      Forget(table);
      return written;
    });
  });
  return id;
}

void Database::UpdateRow(const TableDef& table, RowId row,
                         const std::vector<std::optional<Value>>& changes) {
  InStatement([&] {
    rules().Update(table, row, changes, [&] {
      writer_.Update(Mutable(table), row, changes);
      Forget(table);
    });
  });
}

void Database::DeleteRow(const TableDef& table, RowId row) {
  InStatement([&] {
    rules().Delete(table, row, [&] {
      writer_.Delete(Mutable(table), row);
      Forget(table);
    });
  });
}

void Database::DeleteAllRows(const TableDef& table) {
  InStatement([&] {
    rules().DeleteAll(table, [&] {
      writer_.DeleteAll(Mutable(table));
      Forget(table);
    });
  });
}

WriteRules& Database::rules() {
  if (!rules_) rules_ = std::make_unique<WriteRules>(*this);
  return *rules_;
}

SchemaContext Database::SchemaChange() {
  // A new, copied or dropped table has a catalog row and properties of its own.
  if (rules_) rules_->Forget();
  return SchemaContext{
      *file_,
      allocator_,
      maps_,
      writer_,
      header_,
      catalog_,
      [this](std::string_view name) { return FindTable(name); },
      [this](const TableDef& table) -> TableDef& { return Mutable(table); },
      [this](std::unique_ptr<TableDef> def) -> TableDef& {
        TableDef& kept = *def;
        tables_[kept.tdefPage] = std::move(def);
        return kept;
      },
      [this](const TableDef& table) { Forget(table); },
  };
}

const TableDef& Database::CopyTable(const TableDef& source, const std::string& newName,
                                    CopyRows rows) {
  const TableDef* made = nullptr;
  InStatement([&] {
    writer_.SettleIndexes(source.tdefPage);
    made = &SchemaWriter(SchemaChange()).CopyTable(source, newName, rows == CopyRows::kAll);
  });
  return *made;
}

void Database::CheckNewTableName(const std::string& name) {
  SchemaWriter(SchemaChange()).CheckNewName(name);
}

void Database::DropTable(const TableDef& table) {
  InStatement([&] { SchemaWriter(SchemaChange()).DropTable(Mutable(table)); });
}

const TableDef& Database::CreateTable(const NewTable& design) {
  const TableDef* made = nullptr;
  InStatement([&] { made = &SchemaWriter(SchemaChange()).CreateTable(design); });
  return *made;
}

}  // namespace jet
