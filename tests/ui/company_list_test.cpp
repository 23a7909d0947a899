#include "ui/company_list.h"

#include <gtest/gtest.h>

#include "app/list_box.h"
#include "company_folders.h"
#include "tests/fixtures/lists.h"
#include "tests/fixtures/scripted_window.h"

namespace {

using fixtures::EntryTexts;
using fixtures::Message;
using fixtures::ScriptedWindow;
using ui_test::TempFolder;
using Entries = std::vector<std::string>;

// The window's three lists with the company list's selection event wired as the window wires it.
class CompanyListTest : public ::testing::Test {
 protected:
  CompanyListTest() {
    state.DatabasePath = data.DataFolder();
    cmbCompany.SetSelectionHandler([this] { ui::cmbCompany_Click(state, window, Lists()); });
  }

  ui::CompanyLists Lists() { return {cmbCompany, cmbYear, cmbYearTo}; }

  TempFolder data;
  app::ProgramState state;
  ScriptedWindow window;
  app::ListBox cmbCompany;
  app::ListBox cmbYear;
  app::ListBox cmbYearTo;
};

TEST_F(CompanyListTest, ListsOnlyThreeCharacterFoldersWithANamedInformationFile) {
  data.AddCompany("ABC", {"North Traders", "ABC"});
  data.AddCompany("XY", {"Two Letters", "XY"});
  data.AddCompany("LONGNAME", {"Long Folder", "LON"});
  data.AddFolder("DEF");                // no information file
  data.AddCompany("GHI", {"", "GHI"});  // no company name
  data.AddFile("JKL", "");              // a file, not a folder
  // The product writes these files on Windows, where mno.zco is MNO's information file; so it is
  // here, unless a file carries the exact name.
  data.AddFile("MNO/mno.zco", ui_test::ZcoBytes({"Lower Case File", "MNO"}));
  data.AddCompany("PQR", {"Exact Name", "PQR"});
  if (data.NamesAreCaseSensitive()) {
    data.AddFile("PQR/pqr.ZCO", ui_test::ZcoBytes({"Other Spelling", "PQR"}));
  }

  ui::Fill_Company_List(state, window, cmbCompany);

  EXPECT_EQ(EntryTexts(cmbCompany),
            (Entries{"North Traders(ABC)", "Lower Case File(MNO)", "Exact Name(PQR)"}));
  EXPECT_EQ(cmbCompany.ListIndex(), -1);
  EXPECT_TRUE(window.Messages().empty());
}

TEST_F(CompanyListTest, EntriesFollowTheFolderNamesInByteOrder) {
  if (!data.NamesAreCaseSensitive()) GTEST_SKIP() << "abc and ABC are one folder here";
  data.AddCompany("ZED", {"Zed Stores", "ZED"});
  data.AddCompany("abc", {"Small Letters", "abc"});
  data.AddCompany("ABC", {"North Traders", "ABC"});

  ui::Fill_Company_List(state, window, cmbCompany);

  EXPECT_EQ(EntryTexts(cmbCompany),
            (Entries{"North Traders(ABC)", "Zed Stores(ZED)", "Small Letters(abc)"}));
}

TEST_F(CompanyListTest, MissingDataFolderIsReportedAndEmptiesTheList) {
  cmbCompany.AddItem("Old Entry(OLD)");
  state.DatabasePath = (data.path() / "missing" / "").string();

  ui::Fill_Company_List(state, window, cmbCompany);

  EXPECT_EQ(window.Messages(),
            (std::vector<Message>{
                {"Folder does not exists...!!!\r\nPlease Choose Correct Folder...", 0}}));
  EXPECT_EQ(cmbCompany.ListCount(), 0);
}

TEST_F(CompanyListTest, DataFolderIsAPlainPrefix) {
  // Without its trailing separator the data folder names no company folder.
  data.AddCompany("ABC", {"North Traders", "ABC"});
  state.DatabasePath = data.path().string();

  ui::Fill_Company_List(state, window, cmbCompany);

  EXPECT_EQ(cmbCompany.ListCount(), 0);
  EXPECT_TRUE(window.Messages().empty());
}

TEST_F(CompanyListTest, LoadChoosesTheFirstCompany) {
  data.AddCompany("ABC", {"North Traders", "ABC", "Main Road", "Pune"});
  data.AddCompany("DEF", {"Delta Foods", "DEF"});

  ui::Load_Company_List(state, window, cmbCompany);

  EXPECT_EQ(cmbCompany.Text(), "North Traders(ABC)");
  EXPECT_EQ(window.Status(1), "ABC");
  EXPECT_EQ(EntryTexts(cmbYear), Entries{"2019-2020"});
  EXPECT_EQ(cmbYear.Text(), "2019-2020");
  EXPECT_EQ(EntryTexts(cmbYearTo), Entries{"2020-2021"});
  EXPECT_EQ(cmbYearTo.Text(), "2020-2021");
  EXPECT_EQ(state.companyInfo.CompanyName(), "North Traders");
  EXPECT_EQ(state.companyInfo.fields[3], "Pune");
  EXPECT_EQ(state.Year1, 2019);
  EXPECT_EQ(state.Year2, 2020);
  EXPECT_TRUE(window.Messages().empty());
}

TEST_F(CompanyListTest, LoadWithoutCompaniesSelectsNothing) {
  data.AddFolder("XY");

  ui::Load_Company_List(state, window, cmbCompany);

  EXPECT_EQ(cmbCompany.ListIndex(), -1);
  EXPECT_TRUE(window.StatusTexts(1).empty());
  EXPECT_EQ(cmbYear.ListCount(), 0);
}

TEST_F(CompanyListTest, NameEndingInAParenthesisSplitsAtTheCode) {
  data.AddCompany("ABC", {"North Traders", "ABC"});
  data.AddCompany("NTR", {"North (Old)", "NTR", "third"});
  ui::Load_Company_List(state, window, cmbCompany);
  ASSERT_EQ(EntryTexts(cmbCompany), (Entries{"North Traders(ABC)", "North (Old)(NTR)"}));

  cmbCompany.SetText("North (Old)(NTR)");

  EXPECT_EQ(state.companyInfo.CompanyName(), "North (Old)");
  EXPECT_EQ(state.companyInfo.fields[2], "third");
  EXPECT_EQ(window.Status(1), "NTR");
}

TEST_F(CompanyListTest, CodeNamingNoFolderKeepsThePreviousCompany) {
  data.AddCompany("ABC", {"North Traders", "ABC"});
  data.AddCompany("XYZ", {"Wrong Code", "QQQ"});  // its code names no folder
  ui::Load_Company_List(state, window, cmbCompany);
  ASSERT_EQ(state.companyInfo.CompanyCode(), "ABC");

  cmbCompany.SetText("Wrong Code(QQQ)");

  EXPECT_EQ(cmbCompany.Text(), "Wrong Code(QQQ)");
  EXPECT_EQ(state.companyInfo.CompanyName(), "North Traders");
  EXPECT_EQ(window.Status(1), "ABC");
}

TEST_F(CompanyListTest, FolderWithoutItsFileEmptiesTheRecord) {
  // Listed while its file was there; chosen after the file went away.
  data.AddCompany("ABC", {"North Traders", "ABC"});
  data.AddCompany("DEF", {"Delta Foods", "DEF"});
  ui::Load_Company_List(state, window, cmbCompany);
  std::filesystem::remove(data.path() / "DEF" / "DEF.zco");

  cmbCompany.SetText("Delta Foods(DEF)");

  EXPECT_EQ(state.companyInfo.CompanyName(), "");
  EXPECT_EQ(state.companyInfo.CompanyCode(), "");
  EXPECT_EQ(window.Status(1), "");
}

TEST_F(CompanyListTest, YearPastTheIntegerRangeIsReportedAsOverflow) {
  data.AddCompany("ABC", {"North Traders", "ABC"});
  state.Year1 = 32767;
  state.Year2 = 32767;

  ui::Load_Company_List(state, window, cmbCompany);

  EXPECT_EQ(window.Messages(), (std::vector<Message>{{"Error No : 6 Error Desc : Overflow", 0}}));
  EXPECT_EQ(cmbYear.Text(), "32767-32767");
  EXPECT_EQ(cmbYearTo.ListCount(), 0);
}

// One damaged company must not hide the others, nor stop every start with a box to dismiss: it
// is left out and named in status panel 2, and the first readable company is chosen.
TEST_F(CompanyListTest, UnreadableCompaniesAreSkippedAndNamed) {
  data.AddFolder("AAA/AAA.zco");  // exists, cannot be read
  data.AddCompany("ABC", {"North Traders", "ABC"});
  data.AddFolder("BBB");
  // A loop of links, where the system lets this user make links (Windows may not).
  std::error_code noLink;
  std::filesystem::create_symlink("BBB.zco", data.path() / "BBB" / "BBB.zco", noLink);
  data.AddCompany("DEF", {"Delta Foods", "DEF"});

  ui::Load_Company_List(state, window, cmbCompany);

  EXPECT_TRUE(window.Messages().empty());
  EXPECT_EQ(EntryTexts(cmbCompany), (Entries{"North Traders(ABC)", "Delta Foods(DEF)"}));
  EXPECT_EQ(cmbCompany.Text(), "North Traders(ABC)");
  EXPECT_EQ(window.Status(1), "ABC");
  EXPECT_EQ(window.StatusTexts(2),
            std::vector<std::string>{
                noLink ? "Company folder not listed: AAA (its company information file cannot be "
                         "read)"
                       : "Company folders not listed: AAA (its company information file cannot "
                         "be read); BBB (its company information file cannot be read)"});
}

// A company whose information file names no company is not listed, and the note says so: an
// empty file, one byte, lengths with nothing after them, or an empty name before other fields.
TEST_F(CompanyListTest, InformationFilesWithoutANameAreNamedInTheNote) {
  data.AddFile("AAA/AAA.zco", "");
  data.AddFile("BBB/BBB.zco", std::string(1, '\x05'));
  data.AddFile("CCC/CCC.zco", std::string(34, '\0'));
  data.AddFile("DDD/DDD.zco", std::string("\x0c\0", 2));  // a length, and no text
  data.AddCompany("EEE", {"", "EEE"});
  data.AddCompany("FFF", {"Listed", "FFF"});

  ui::Load_Company_List(state, window, cmbCompany);

  EXPECT_EQ(EntryTexts(cmbCompany), (Entries{"Listed(FFF)"}));
  const std::string empty = " (its company information file is empty or holds no text)";
  EXPECT_EQ(window.Status(2), "Company folders not listed: AAA" + empty + "; BBB" + empty +
                                  "; CCC" + empty + "; DDD" + empty +
                                  "; EEE (its company information file names no company)");
  EXPECT_TRUE(window.Messages().empty());
}

// The code of an information file names the company's database files under the data folder: a
// code that is a path, or holds no name at all, would lead every command to files elsewhere.
TEST_F(CompanyListTest, CodesThatAreNoPlainNamesAreNotListed) {
  data.AddCompany("AAA", {"Escaper", "../EVL"});
  data.AddCompany("ABC", {"North Traders", "ABC"});
  data.AddCompany("BBB", {"Back Slash", "..\\EVL"});
  data.AddCompany("CCC", {"Rooted", "/tmp"});
  data.AddCompany("DDD", {"No Code", ""});
  data.AddCompany("EEE", {"Escape", "E\x1b[2J"});
  data.AddCompany("FFF", {"Dot", "."});
  data.AddCompany("GGG", {"Dotted Name", "G.G"});  // a dot is no path

  ui::Load_Company_List(state, window, cmbCompany);

  EXPECT_EQ(EntryTexts(cmbCompany), (Entries{"North Traders(ABC)", "Dotted Name(G.G)"}));
  EXPECT_EQ(window.Status(2),
            "Company folders not listed: AAA (its company code is a path, not a name); "
            "BBB (its company code is a path, not a name); "
            "CCC (its company code is a path, not a name); DDD (its company code is empty); "
            "EEE (its company code holds a control character); "
            "FFF (its company code is a path, not a name)");
  EXPECT_TRUE(window.Messages().empty());
  EXPECT_EQ(state.companyInfo.CompanyCode(), "ABC");

  // Nor does a choice load such a code: an entry whose code part names a folder holding a crafted
  // file leaves the company in use as it was.
  data.AddCompany("ZZZ", {"Two Faced", "AAA"});
  ui::Fill_Company_List(state, window, cmbCompany);
  cmbCompany.SetText("Two Faced(AAA)");
  EXPECT_EQ(cmbCompany.Text(), "Two Faced(AAA)");
  EXPECT_EQ(state.companyInfo.CompanyCode(), "ABC");
  EXPECT_EQ(window.Status(1), "ABC");
}

}  // namespace
