// Jet engine — a new, empty database file (see new_database.h).
//
// What Jet puts in a new database, as the Jet engine wrote an empty one through ADOX: 16 pages.
//   0      header                     1      global usage map (row 0) and a zero row
//   2..5   definitions of MSysObjects, MSysACEs, MSysQueries, MSysRelationships
//   6      every map row of the four: per table owned, free space, long-value columns, indexes
//   7..13  the seven index roots       14, 15 the rows of MSysObjects and of MSysACEs
// Nothing else: no database properties (MSysDb.LvProp), no Access objects. Access adds its own
// system tables and properties when it first opens the file for writing, as it does for any
// database Jet created; mdbtools and Jackcess read the file as it is.
#include "data/jet/new_database.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "data/jet/bytes.h"
#include "data/jet/data_page.h"
#include "data/jet/error.h"
#include "data/jet/header.h"
#include "data/jet/journal.h"
#include "data/jet/page_file.h"
#include "data/jet/schema_writer.h"
#include "data/jet/table_def.h"
#include "data/jet/table_writer.h"
#include "data/jet/text.h"
#include "data/jet/usage_map.h"
#include "platform/os.h"

namespace jet {

namespace {

// --- the header ----------------------------------------------------------------------------------

constexpr uint16_t kCodePageWestern = 1252;
constexpr uint16_t kGeneralSortOrder = 0x0409;  // version 0: General (legacy)
// Build of the Jet engine that made the file (msjet40.dll 4.0.9756, the last Jet 4 build); every
// file seen holds its creator's build here.
constexpr uint16_t kJetBuild = 9756;

// The security accounts of the new database's permission rows and owners. Jet stores an
// account's id enciphered with a key of the file's own: the same account has other bytes in
// every file, even for files made on one machine with one workgroup, and the bytes of files that
// share a creation time agree. How the key follows from the file is not known, so a new file
// takes both from the empty database the Jet engine made: these account bytes together with the
// creation time they belong to (2015-11-21 22:40:31), in the header and in the catalog rows.
// Access then finds the default workgroup's accounts in them as in that file.
constexpr uint64_t kCreationDateBits = 0x40E4AB3E3BD3853EULL;  // header
constexpr uint64_t kCatalogDateBits = 0x40E4AB3E3BD3FB4EULL;   // catalog rows, a moment later
const Binary kSystemOwner{0x65, 0x89};    // owns the containers and the system tables
const Binary kDatabaseOwner{0x64, 0x8B};  // owns the database (MSysDb)
const Binary kGranted{0x65, 0x8B};        // granted what a new table gets (ACM 0xFFEFF)
const Binary kInheriting{0x65, 0x8E};     // the containers' inheritable grant (ACM 0xF00FE)

double DateFromBits(uint64_t bits) {
  double date;
  std::memcpy(&date, &bits, sizeof date);
  return date;
}

std::array<uint8_t, kPageSize> HeaderPage(const std::u16string& password) {
  DatabaseHeader header;
  std::array<uint8_t, kPageSize>& p = header.unmasked;
  p[1] = 0x01;
  std::memcpy(p.data() + 4, "Standard Jet DB", 16);
  // The start of the masked part, the same in every Jet 4 file seen.
  static constexpr uint8_t kMaskedStart[] = {0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00,
                                             0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
                                             0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};
  std::memcpy(p.data() + kHeaderMaskBegin, kMaskedStart, sizeof kMaskedStart);
  PutLe16(p.data() + 0x6A, kJetBuild);
  PutLe32(p.data() + 0x98, 0x0654);
  std::memcpy(p.data() + 0x9C, "4.0", 4);
  // A table of small counters closes the page: two ones, then 0, 1 pairs (their meaning is not
  // known; a new file holds these).
  p[0xE00] = 0x01;
  p[0xE01] = 0x01;
  for (size_t i = 0xE03; i < kPageSize; i += 2)
    p[i] = 0x01;
  header.version = 1;
  header.codePage = kCodePageWestern;
  header.encodingKey = 0;
  header.password = password;
  header.collationLcid = kGeneralSortOrder;
  header.collationVersion = 0;
  header.creationDate = DateFromBits(kCreationDateBits);
  return header.Encode();
}

// Page 1: the global usage map (a set bit is a free page), pages 0 and 1 in use, and the row of
// zeros every file has beside it.
std::array<uint8_t, kPageSize> GlobalMapPage() {
  Page page;
  page.number = 1;
  DataPageEditor::Initialize(page, 1);
  DataPageEditor editor(page);
  std::vector<uint8_t> map = UsageMapWriter::EmptyInlineRow(0);
  std::fill(map.begin() + 5, map.end(), 0xFF);
  map[5] = 0xFC;
  editor.Insert(map);
  editor.Insert(std::vector<uint8_t>(map.size(), 0));
  return page.bytes;
}

// --- the system tables -----------------------------------------------------------------------

constexpr uint8_t kTableTypeSystem = 0x53;
// Flags of system-table columns: 0x10 on all of them, the binary account columns also 0x20.
constexpr uint8_t kSystemVariable = 0x12;
constexpr uint8_t kSystemFixed = 0x13;
constexpr uint8_t kSystemAccount = 0x32;
constexpr uint8_t kIndexAccessUnique = 0x81;

struct SystemColumn {
  const char* name;
  ColumnType type;
  uint8_t flags;
};

struct SystemIndex {
  const char* name;  // logical index number = position in the table's list
  std::vector<uint16_t> columns;
  uint8_t flags;
  bool primaryKey;
};

TableDef SystemTable(const char* name, std::vector<SystemColumn> columns,
                     std::vector<SystemIndex> indexes) {
  TableDef def;
  def.name = name;
  def.tableType = kTableTypeSystem;
  for (const SystemColumn& from : columns) {
    ColumnDef c;
    c.name = from.name;
    c.type = from.type;
    c.flags = from.flags;
    c.collationLcid = kGeneralSortOrder;
    size_t fixed = FixedSizeOf(from.type);
    if (from.type == ColumnType::Text || from.type == ColumnType::Binary) {
      c.length = 510;
    } else if (from.type == ColumnType::Boolean) {
      c.length = 1;
    } else {
      c.length = static_cast<uint16_t>(fixed);
    }
    def.columns.push_back(c);
  }
  LayOutColumns(def);
  for (size_t i = 0; i < indexes.size(); ++i) {
    RealIndexDef real;
    real.number = static_cast<uint32_t>(i);
    for (uint16_t number : indexes[i].columns)
      real.columns.push_back(IndexColumn{number, number, true});
    real.flags = indexes[i].flags;
    def.realIndexes.push_back(real);
    LogicalIndexDef logical;
    logical.name = indexes[i].name;
    logical.number = static_cast<uint32_t>(i);
    logical.realIndex = static_cast<uint32_t>(i);
    logical.kind = indexes[i].primaryKey ? 1 : 0;
    logical.cascadeUpdates = 0x04;
    logical.cascadeDeletes = 0x04;
    def.indexes.push_back(logical);
  }
  return def;
}

std::vector<TableDef> SystemTables() {
  using T = ColumnType;
  std::vector<TableDef> tables;
  tables.push_back(SystemTable("MSysObjects",
                               {{"Id", T::Long, kSystemFixed},
                                {"ParentId", T::Long, kSystemFixed},
                                {"Name", T::Text, kSystemVariable},
                                {"Type", T::Integer, kSystemFixed},
                                {"DateCreate", T::DateTime, kSystemFixed},
                                {"DateUpdate", T::DateTime, kSystemFixed},
                                {"Owner", T::Binary, kSystemAccount},
                                {"Flags", T::Long, kSystemFixed},
                                {"Database", T::Memo, kSystemVariable},
                                {"Connect", T::Memo, kSystemVariable},
                                {"ForeignName", T::Text, kSystemVariable},
                                {"RmtInfoShort", T::Binary, kSystemVariable},
                                {"RmtInfoLong", T::Ole, kSystemVariable},
                                {"Lv", T::Ole, kSystemVariable},
                                {"LvProp", T::Ole, kSystemVariable},
                                {"LvModule", T::Ole, kSystemVariable},
                                {"LvExtra", T::Ole, kSystemVariable}},
                               {{"ParentIdName", {1, 2}, kIndexAccessUnique, false},
                                {"Id", {0}, kIndexAccessUnique, true}}));
  tables.push_back(SystemTable("MSysACEs",
                               {{"ObjectId", T::Long, kSystemFixed},
                                {"SID", T::Binary, kSystemAccount},
                                {"ACM", T::Long, kSystemFixed},
                                {"FInheritable", T::Boolean, kSystemFixed}},
                               {{"ObjectId", {0}, 0x88, false}}));
  tables.push_back(SystemTable("MSysQueries",
                               {{"ObjectId", T::Long, kSystemFixed},
                                {"Attribute", T::Byte, kSystemFixed},
                                {"Order", T::Binary, kSystemVariable},
                                {"Name1", T::Text, kSystemVariable},
                                {"Name2", T::Text, kSystemVariable},
                                {"Expression", T::Memo, kSystemVariable},
                                {"Flag", T::Integer, kSystemFixed},
                                {"LvExtra", T::Long, kSystemFixed}},
                               {{"ObjectIdAttribute", {0, 1, 2}, kIndexAccessUnique, true}}));
  tables.push_back(SystemTable("MSysRelationships",
                               {{"szRelationship", T::Text, kSystemVariable},
                                {"grbit", T::Long, kSystemFixed},
                                {"ccolumn", T::Long, kSystemFixed},
                                {"icolumn", T::Long, kSystemFixed},
                                {"szObject", T::Text, kSystemVariable},
                                {"szColumn", T::Text, kSystemVariable},
                                {"szReferencedObject", T::Text, kSystemVariable},
                                {"szReferencedColumn", T::Text, kSystemVariable}},
                               {{"szRelationship", {0}, 0x82, false},
                                {"szObject", {4}, 0x82, false},
                                {"szReferencedObject", {6}, 0x82, false}}));
  return tables;
}

// --- the rows ------------------------------------------------------------------------------------

constexpr int32_t kRootContainer = 0x0F000000;
constexpr int32_t kTablesContainer = 0x0F000001;
constexpr int32_t kDatabasesContainer = 0x0F000002;
constexpr int32_t kRelationshipsContainer = 0x0F000003;
constexpr int32_t kDatabaseObject = 0x10000000;  // MSysDb
constexpr int16_t kTypeContainer = 3;
constexpr int16_t kTypeDatabase = 2;

void InsertCatalogRows(TableWriter& writer, TableDef& objects) {
  struct Object {
    int32_t id;
    int32_t parent;
    const char* name;
    int16_t type;
    const Binary& owner;
  };
  const Object rows[] = {
      {kTablesContainer, kRootContainer, "Tables", kTypeContainer, kSystemOwner},
      {kDatabasesContainer, kRootContainer, "Databases", kTypeContainer, kSystemOwner},
      {kRelationshipsContainer, kRootContainer, "Relationships", kTypeContainer, kSystemOwner},
      {kDatabaseObject, kDatabasesContainer, "MSysDb", kTypeDatabase, kDatabaseOwner},
      {2, kTablesContainer, "MSysObjects", kObjectTypeLocalTable, kSystemOwner},
      {3, kTablesContainer, "MSysACEs", kObjectTypeLocalTable, kSystemOwner},
      {4, kTablesContainer, "MSysQueries", kObjectTypeLocalTable, kSystemOwner},
      {5, kTablesContainer, "MSysRelationships", kObjectTypeLocalTable, kSystemOwner},
  };
  const DateTime when{DateFromBits(kCatalogDateBits)};
  for (const Object& object : rows) {
    std::vector<Value> row(objects.columns.size(), Null{});
    row[0] = object.id;
    row[1] = object.parent;
    row[2] = std::string(object.name);
    row[3] = object.type;
    row[4] = when;
    row[5] = when;
    row[6] = object.owner;
    row[7] = static_cast<int32_t>(kObjectFlagSystem);
    writer.Insert(objects, std::move(row));
  }
}

// The permissions Jet records for a new database, in its order. ACM values are Jet's access masks.
void InsertPermissionRows(TableWriter& writer, TableDef& aces) {
  struct Ace {
    int32_t object;
    const Binary& account;
    int32_t acm;
    bool inheritable;
  };
  const Ace rows[] = {
      {2, kDatabaseOwner, 0x60000, false},
      {3, kDatabaseOwner, 0x60000, false},
      {4, kDatabaseOwner, 0x60000, false},
      {5, kDatabaseOwner, 0xE0000, false},
      {kTablesContainer, kInheriting, 0xF00FE, true},
      {kTablesContainer, kDatabaseOwner, 0x60001, false},
      {kRelationshipsContainer, kInheriting, 0xF00FE, true},
      {kRelationshipsContainer, kDatabaseOwner, 0x60001, false},
      {kDatabasesContainer, kDatabaseOwner, 0x60000, false},
      {kDatabaseObject, kDatabaseOwner, 0x6000E, false},
      {kDatabaseObject, kGranted, 0x0000E, false},
      {4, kGranted, 0x00014, false},
      {5, kGranted, 0x00014, false},
      {2, kGranted, 0x00014, false},
      {kTablesContainer, kGranted, 0xFFEFF, true},
      {kRelationshipsContainer, kGranted, 0xFFFFF, true},
  };
  for (const Ace& ace : rows) {
    writer.Insert(aces, {ace.object, ace.account, ace.acm, ace.inheritable});
  }
}

// Writes the system tables and their rows into the file holding pages 0 and 1, and flushes it.
void BuildSystemTables(const std::string& path) {
  std::unique_ptr<PageFile> file = PageFile::Open(path, OpenMode::kBuild);
  file->Begin();
  PageAllocator allocator(*file);
  UsageMapWriter maps(*file, allocator);
  TableWriter writer(*file, allocator, maps);
  std::vector<TableDef> tables = SystemTables();
  // The four definitions first, at the pages every Jet file has them on.
  for (TableDef& table : tables) {
    table.tdefPage = allocator.Allocate();
    table.tdefPages = {table.tdefPage};
  }
  if (tables[0].tdefPage != kCatalogTdefPage) {
    ThrowCorrupt("the catalog's definition would not be on page 2 of the new file");
  }
  std::optional<uint32_t> mapPage;
  for (TableDef& table : tables)
    WriteNewTable(*file, allocator, maps, table, mapPage, MapRowOrder::kLongValuesFirst);
  InsertCatalogRows(writer, tables[0]);
  InsertPermissionRows(writer, tables[1]);
  writer.SettleAllIndexes();
  allocator.TrimFileEnd();
  file->Commit(&allocator.FreePages());
  file->Sync();
}

// Gives the finished file its name unless something else has taken that name meanwhile.
void RenameNoReplace(const std::string& from, const std::string& to) {
  if (platform::Status status = platform::Env::Get().RenameNoReplace(from, to)) {
    ThrowIo("cannot give the new database its name", to, status);
  }
}

}  // namespace

void CreateDatabaseFile(const std::string& path, const std::string& password) {
  std::optional<std::u16string> units = Utf8ToUtf16(password);
  if (!units || units->find(u'\0') != std::u16string::npos) {
    throw Error(Error::Kind::NotSupported,
                "the database password is not valid text; no database was created");
  }
  if (units->size() > kMaxDatabasePasswordLength) {
    throw Error(Error::Kind::TooLong, "a database password has at most " +
                                          std::to_string(kMaxDatabasePasswordLength) +
                                          " characters; no database was created");
  }
  platform::Env& env = platform::Env::Get();
  platform::FileInfo existing;
  if (platform::Status status = env.Stat(path, &existing, /*followLinks=*/false)) {
    ThrowIo("cannot create the database", path, status);
  }
  if (existing.kind != platform::FileKind::kMissing || existing.isLink) {
    ThrowIo("cannot create the database", path, EEXIST);
  }

  // A name of its own beside the final one, made with the permissions any new file gets (the
  // umask decides), which the database keeps when it takes its name.
  std::string temp;
  std::unique_ptr<platform::File> file;
  std::random_device random;
  for (int attempt = 0; !file; ++attempt) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    temp = path + ".yc-new-";
    for (int i = 0; i < 8; ++i)
      temp.push_back(kLetters[random() % (sizeof kLetters - 1)]);
    platform::Status status =
        env.Open(temp, platform::Access::kReadWrite, platform::Creation::kCreateNew, &file);
    if (status && (!platform::Is(status, std::errc::file_exists) || attempt == 100)) {
      ThrowIo("cannot create the database", path, status);
    }
  }
  try {
    std::array<uint8_t, kPageSize> header = HeaderPage(*units);
    std::array<uint8_t, kPageSize> globalMap = GlobalMapPage();
    platform::Status status = file->WriteAt(0, header);
    if (!status) status = file->WriteAt(kPageSize, globalMap);
    file.reset();
    if (status) ThrowIo("cannot write the new database", temp, status);
    BuildSystemTables(temp);
    RenameNoReplace(temp, path);
  } catch (...) {
    file.reset();
    env.Remove(temp);
    throw;
  }
  SyncFolderOf(path);
}

}  // namespace jet
