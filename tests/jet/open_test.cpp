// Opening databases: header mask, version check, password, encoded pages, and files that are
// not (whole) Jet 4 databases. Every failure must be a jet::Error of the right kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "data/jet/database.h"
#include "data/jet/header.h"
#include "data/jet/index_reader.h"
#include "data/jet/rc4.h"
#include "jet_test_support.h"
#include "tests/fixtures/jet_file_check.h"

namespace {

using jet::Error;
using Kind = jet::Error::Kind;

constexpr const char* kPassword = "Vrd!2019#Yc-Pass_01";

// Runs `open` and returns the error it throws; fails the test if it throws nothing.
Error ErrorFrom(const std::function<void()>& open) {
  try {
    open();
  } catch (const Error& e) {
    return e;
  }
  ADD_FAILURE() << "no error thrown";
  return Error(Kind::Io, "none");
}

// Reads every table, row, value and index entry, as a program that trusts the file would.
void ReadEverything(const jet::Database& db) {
  for (const jet::CatalogObject* object : db.catalog().Tables(false)) {
    const jet::TableDef& def = db.Table(object->name);
    jet::RowCursor cursor = db.Scan(def);
    while (cursor.Next())
      cursor.GetAll();
    for (const jet::RealIndexDef& index : def.realIndexes) {
      jet::IndexReader(db.file(), def, index).AllEntries();
    }
  }
}

TEST(HeaderTest, FixedMaskKeystreamMatchesKnownBytes) {
  static constexpr uint8_t kKey[] = {0xC7, 0xDA, 0x39, 0x6B};
  static constexpr uint8_t kExpected[] = {0xB5, 0x6F, 0x03, 0x62, 0x61, 0x08,
                                          0xC2, 0x55, 0xEB, 0xA9, 0x67, 0x72};
  uint8_t stream[sizeof kExpected] = {};
  jet::Rc4(kKey).Apply(stream);
  EXPECT_EQ(0, std::memcmp(stream, kExpected, sizeof kExpected));
}

TEST(HeaderTest, SignatureTellsAccessFilesFromOthers) {
  std::vector<uint8_t> company = jet_test::ReadFileBytes(jet_test::FixturePath("company.mdb"));
  EXPECT_TRUE(jet::LooksLikeAccessDatabase(company));
  company[0x14] = 0;  // any version: the caller still gets the version error from Open
  EXPECT_TRUE(jet::LooksLikeAccessDatabase(jet::Bytes(company.data(), 20)));
  std::string sqlite = std::string("SQLite format 3") + '\0' + "and more bytes";
  EXPECT_FALSE(jet::LooksLikeAccessDatabase(
      jet::Bytes(reinterpret_cast<const uint8_t*>(sqlite.data()), sqlite.size())));
  EXPECT_FALSE(jet::LooksLikeAccessDatabase(jet::Bytes(company.data(), 19)));
}

TEST(PasswordTest, RightPasswordOpensAndReadsLikeTheUnprotectedCopy) {
  auto db = jet::Database::Open(jet_test::FixturePath("company-pw.mdb"), kPassword);
  EXPECT_EQ(db->header().password, u"Vrd!2019#Yc-Pass_01");
  auto plain = jet::Database::Open(jet_test::FixturePath("company.mdb"), "");
  EXPECT_EQ(db->UserTableNames(), plain->UserTableNames());
}

TEST(PasswordTest, WrongMissingOrMiscasedPasswordIsRefusedWithoutNamingIt) {
  for (std::string given : {"Vrd!2019#Yc-Pass_02", "vrd!2019#yc-pass_01", "", "Vrd!2019#Yc-Pass_0",
                            "Vrd!2019#Yc-Pass_01 ", "\xff\xfe"}) {
    SCOPED_TRACE(given);
    Error e =
        ErrorFrom([&] { jet::Database::Open(jet_test::FixturePath("company-pw.mdb"), given); });
    EXPECT_EQ(e.kind(), Kind::WrongPassword);
    std::string message = e.what();
    EXPECT_EQ(message.find(kPassword), std::string::npos);
    if (!given.empty()) {
      EXPECT_EQ(message.find(given), std::string::npos);
    }
    EXPECT_NE(message.find("password"), std::string::npos);
  }
}

// A password that was not given is told apart from one that is not correct, in the engine and
// in jet-dump, whose error output names the kind of failure once.
TEST(PasswordTest, MissingAndWrongPasswordsAreToldApart) {
  const std::string path = jet_test::FixturePath("company-pw.mdb");
  EXPECT_EQ(std::string(ErrorFrom([&] { jet::Database::Open(path, ""); }).what()),
            "database '" + path + "': the database has a password and none was given");
  EXPECT_EQ(std::string(ErrorFrom([&] { jet::Database::Open(path, "wrong"); }).what()),
            "database '" + path + "': the password is not correct");

  ASSERT_TRUE(std::filesystem::exists(JET_DUMP_PROGRAM));
  fixtures::ProgramOutput missing = fixtures::RunProgram({JET_DUMP_PROGRAM, path});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "jet-dump: database '" + path +
                             "': the database has a password and none was given (give it with "
                             "--password)\n");
  fixtures::ProgramOutput wrong =
      fixtures::RunProgram({JET_DUMP_PROGRAM, "--password", "wrong", path});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_EQ(wrong.err, "jet-dump: database '" + path + "': the password is not correct\n");
  fixtures::ProgramOutput right =
      fixtures::RunProgram({JET_DUMP_PROGRAM, "--password", kPassword, "--rows", "0", path});
  EXPECT_EQ(right.status, 0) << right.err;
}

TEST(PasswordTest, DatabaseWithoutPasswordAcceptsAnyPassword) {
  auto db = jet::Database::Open(jet_test::FixturePath("company.mdb"), "anything at all");
  EXPECT_TRUE(db->header().password.empty());
}

// The decoded pages of encoded.mdb are exactly the pages of encoded-decoded.mdb, and its header
// with the key cleared is that file's header byte for byte.
TEST(EncodedTest, DecodedPagesEqualTheDecodedCopy) {
  auto encoded = jet::Database::Open(jet_test::FixturePath("encoded.mdb"), "");
  auto decoded = jet::Database::Open(jet_test::FixturePath("encoded-decoded.mdb"), "");
  EXPECT_EQ(encoded->header().encodingKey, 0xA7B773E0u);
  EXPECT_EQ(decoded->header().encodingKey, 0u);
  ASSERT_EQ(encoded->file().pageCount(), decoded->file().pageCount());
  for (uint32_t page = 1; page < encoded->file().pageCount(); ++page) {
    EXPECT_EQ(encoded->file().Fetch(page)->bytes, decoded->file().Fetch(page)->bytes) << page;
  }
  jet::DatabaseHeader header = encoded->header();
  header.encodingKey = 0;
  EXPECT_EQ(header.Encode(), decoded->file().Fetch(0)->bytes);
  EXPECT_EQ(encoded->header().Encode(), encoded->file().Fetch(0)->bytes);
}

struct BadFile {
  const char* name;
  std::function<std::vector<uint8_t>(std::vector<uint8_t>)> make;  // from company.mdb's bytes
  Kind kind;
  const char* messagePart;
};

std::vector<uint8_t> WithVersion(std::vector<uint8_t> bytes, uint8_t version) {
  bytes[0x14] = version;
  return bytes;
}

std::vector<uint8_t> Truncated(std::vector<uint8_t> bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

class BadFileTest : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadFileTest, FailsWithClearError) {
  static const std::vector<uint8_t> company =
      jet_test::ReadFileBytes(jet_test::FixturePath("company.mdb"));
  jet_test::TempFile file(GetParam().make(company));
  Error e = ErrorFrom([&] { jet::Database::Open(file.path(), ""); });
  EXPECT_EQ(e.kind(), GetParam().kind) << e.what();
  EXPECT_NE(std::string(e.what()).find(GetParam().messagePart), std::string::npos) << e.what();
}

std::vector<uint8_t> RandomBytes(std::vector<uint8_t>) {
  std::vector<uint8_t> bytes(64 * 1024);
  uint32_t state = 12345;
  for (uint8_t& b : bytes) {
    state = state * 1103515245u + 12345u;
    b = static_cast<uint8_t>(state >> 16);
  }
  return bytes;
}

const BadFile kBadFiles[] = {
    {"empty", [](auto) { return std::vector<uint8_t>{}; }, Kind::NotADatabase, "empty"},
    {"random", RandomBytes, Kind::NotADatabase, "not a Microsoft Access database"},
    {"text",
     [](auto) {
       std::string text = "Standard text file, not a database\n";
       return std::vector<uint8_t>(text.begin(), text.end());
     },
     Kind::NotADatabase, "not a Microsoft Access database"},
    {"sqlite",
     [](auto) {
       std::string text = std::string("SQLite format 3") + '\0' + std::string(4080, 'x');
       return std::vector<uint8_t>(text.begin(), text.end());
     },
     Kind::NotADatabase, "not a Microsoft Access database"},
    {"jet3", [](auto b) { return WithVersion(b, 0); }, Kind::UnsupportedVersion, "Jet 3"},
    {"ace12", [](auto b) { return WithVersion(b, 2); }, Kind::UnsupportedVersion, "ACE 12"},
    {"ace14", [](auto b) { return WithVersion(b, 3); }, Kind::UnsupportedVersion, "ACE 14"},
    {"ace16", [](auto b) { return WithVersion(b, 5); }, Kind::UnsupportedVersion, "ACE 16"},
    {"ace17", [](auto b) { return WithVersion(b, 6); }, Kind::UnsupportedVersion, "ACE 17"},
    // The version is one byte; Access 2010 files carry 03 01 00 00.
    {"ace14WithFollowingBytes",
     [](auto b) {
       std::memcpy(b.data() + 4, "Standard ACE DB", 15);
       const uint8_t version[] = {0x03, 0x01, 0x00, 0x00};
       std::memcpy(b.data() + 0x14, version, 4);
       return b;
     },
     Kind::UnsupportedVersion, "unsupported database format: ACE 14 (Access 2010); only Jet 4"},
    {"unknownVersion", [](auto b) { return WithVersion(b, 0x42); }, Kind::UnsupportedVersion,
     "0x42"},
    {"aceEngineId",
     [](auto b) {
       std::memcpy(b.data() + 4, "Standard ACE DB", 15);
       return WithVersion(b, 2);
     },
     Kind::UnsupportedVersion, "unsupported database format: ACE 12"},
    {"cutInEngineId", [](auto b) { return Truncated(b, 16); }, Kind::NotADatabase,
     "not a Microsoft Access database"},
    {"cutInHeader", [](auto b) { return Truncated(b, 1000); }, Kind::Corrupt, "truncated"},
    {"cutInSecondPage", [](auto b) { return Truncated(b, 5000); }, Kind::Corrupt, "truncated"},
    {"onlyTwoPages", [](auto b) { return Truncated(b, 8192); }, Kind::Corrupt, "page 2"},
    {"catalogNotATable",
     [](auto b) {
       b[2 * 4096] = 0x01;
       return b;
     },
     Kind::Corrupt, "MSysObjects"},
};

INSTANTIATE_TEST_SUITE_P(BadFiles, BadFileTest, ::testing::ValuesIn(kBadFiles),
                         [](const ::testing::TestParamInfo<BadFile>& param) {
                           return std::string(param.param.name);
                         });

TEST(OpenTest, MissingFileDirectoryAndNonDirectoryPathAreIoErrors) {
  jet_test::TempFile file({});
  for (const std::string& path :
       {file.dir() + "/missing.mdb", file.dir(), file.path() + "/inside.mdb"}) {
    SCOPED_TRACE(path);
    Error e = ErrorFrom([&] { jet::Database::Open(path, ""); });
    EXPECT_EQ(e.kind(), Kind::Io);
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
  }
}

// Bytes after the version byte belong to no field the engine knows: a Jet 4 file with other
// values there opens, and its header is written back with them.
TEST(OpenTest, BytesAfterTheVersionByteAreKept) {
  std::vector<uint8_t> company = jet_test::ReadFileBytes(jet_test::FixturePath("company.mdb"));
  company[0x15] = 0x01;
  company[0x17] = 0x7F;
  jet_test::TempFile file(company);
  auto db = jet::Database::Open(file.path(), "");
  EXPECT_EQ(db->header().version, 1);
  std::array<uint8_t, jet::kPageSize> page0 = db->header().Encode();
  EXPECT_TRUE(std::equal(page0.begin(), page0.end(), company.begin()));
  EXPECT_EQ(db->UserTableNames().size(), 10u);
}

// Each refused format reads once, clearly, in the engine's message and in jet-dump's output:
// the file, the kind of failure, and the format found.
TEST(OpenTest, RefusedFormatsSayTheirKindOnce) {
  const std::vector<uint8_t> company =
      jet_test::ReadFileBytes(jet_test::FixturePath("company.mdb"));
  struct Case {
    uint8_t version;
    const char* format;
  };
  for (const Case& c : {Case{0, "Jet 3 (Access 97)"}, Case{3, "ACE 14 (Access 2010)"},
                        Case{0x42, "unknown version byte 0x42"}}) {
    SCOPED_TRACE(c.format);
    jet_test::TempFile file(WithVersion(company, c.version));
    const std::string expected = "database '" + file.path() +
                                 "': unsupported database format: " + c.format +
                                 "; only Jet 4 (Access 2000-2003 .mdb) databases can be read";
    Error e = ErrorFrom([&] { jet::Database::Open(file.path(), ""); });
    EXPECT_EQ(std::string(e.what()), expected);
    EXPECT_EQ(jet::Describe(e), expected);
    fixtures::ProgramOutput dump = fixtures::RunProgram({JET_DUMP_PROGRAM, file.path()});
    EXPECT_EQ(dump.status, 1);
    EXPECT_EQ(dump.err, "jet-dump: " + expected + "\n");
  }
  // Kinds whose messages name only the place and the fact are led by the kind, once.
  jet_test::TempFile cut(Truncated(company, 5000));
  Error corrupt = ErrorFrom([&] { jet::Database::Open(cut.path(), ""); });
  EXPECT_EQ(jet::Describe(corrupt), std::string("corrupt database: ") + corrupt.what());
}

// A copy cut at a page boundary opens or not, but reading it through fails cleanly somewhere.
TEST(OpenTest, FileCutAtPageBoundaryFailsAsCorruptWhileReading) {
  std::vector<uint8_t> company = jet_test::ReadFileBytes(jet_test::FixturePath("company.mdb"));
  for (size_t pages : {3u, 24u, 40u, 100u, 200u}) {
    SCOPED_TRACE(pages);
    jet_test::TempFile file(Truncated(company, pages * 4096));
    Error e = ErrorFrom([&] { ReadEverything(*jet::Database::Open(file.path(), "")); });
    EXPECT_EQ(e.kind(), Kind::Corrupt) << e.what();
    EXPECT_NE(std::string(e.what()).find("past the end of the file"), std::string::npos)
        << e.what();
  }
}

}  // namespace
