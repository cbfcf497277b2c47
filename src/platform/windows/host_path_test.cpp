/*
 * Checks that paths past MAX_PATH still work, at two levels. A table gives paths straight to
 * PrepareHostPath and compares the form it picks, opening no file. The other tests go through
 * NativeHostFiles on a temporary tree: one runs a whole survey over files eight directories down
 * and compares the report byte for byte, the other opens a file that is not there.
 */
#include "platform/windows/host_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/run_survey.h"
#include "platform/native_host_files.h"
#include "support/string_channel.h"
#include "support/temp_tree.h"

namespace tokensurvey {
namespace {

namespace fs = std::filesystem;
using testing::StringChannel;
using testing::TempTree;

TEST(PrepareHostPathTest, OnlyLongPathsTakeTheLongForm) {
  const std::string x300(300, 'x');
  const std::wstring wx300(300, L'x');
  struct Case {
    std::string path;
    std::size_t extra;
    bool wide;
    std::wstring long_form;
  };
  // MAX_PATH is 260, so the 258-byte path stays short with extra 0 but goes long with extra 2, as
  // 258 + 2 reaches the limit. The later rows pin what must be settled before the prefix turns
  // path rewriting off: slashes turned, dot parts folded, and no second prefix added.
  const Case cases[] = {
      {"C:\\src\\a.h", 0, false, L""},
      {"C:\\" + std::string(255, 'y'), 0, false, L""},  // 258 bytes
      {"C:\\" + std::string(255, 'y'), 2, true, L"\\\\?\\C:\\" + std::wstring(255, L'y')},
      {"C:\\" + x300, 0, true, L"\\\\?\\C:\\" + wx300},
      {"C:/src/" + x300 + "/a.h", 0, true, L"\\\\?\\C:\\src\\" + wx300 + L"\\a.h"},
      {"C:\\src\\..\\" + x300 + "\\.\\a.h", 0, true, L"\\\\?\\C:\\" + wx300 + L"\\a.h"},
      {"\\\\server\\share\\" + x300, 0, true, L"\\\\?\\UNC\\server\\share\\" + wx300},
      {"\\\\?\\C:\\" + x300, 0, true, L"\\\\?\\C:\\" + wx300},
  };
  for (const Case& c : cases) {
    Win32Path prepared;
    ASSERT_TRUE(PrepareHostPath(c.path, c.extra, &prepared).ok()) << c.path;
    EXPECT_EQ(prepared.wide, c.wide) << c.path;
    EXPECT_EQ(prepared.narrow, c.path);
    EXPECT_TRUE(prepared.long_form == c.long_form) << c.path;  // empty for the A functions
  }
}

// Makes the directories and the file one level at a time through the "\\?\"
// form, which every Windows takes however long the path.
void WriteDeepFile(const fs::path& long_root, const std::vector<std::string>& directories,
                   const std::string& name, const std::string& bytes) {
  fs::path path = long_root;
  for (const std::string& directory : directories) {
    path /= directory;
    fs::create_directory(path);
  }
  // Binary mode keeps the line ends as given; text mode would write "\n" as "\r\n".
  std::ofstream out(path / name, std::ios::binary);
  out << bytes;
  ASSERT_TRUE(out.good());
}

TEST(LongPathTest, DeepTreesAreWalkedAndRead) {
  TempTree tree;
  // The prefix needs an absolute path with backslashes only, since Windows no longer converts
  // either behind it.
  const fs::path long_root(L"\\\\?\\" + fs::absolute(tree.source()).make_preferred().wstring());
  std::vector<std::string> directories;
  std::string report_path = "..\\Source";
  // Eight levels of 41 bytes after the 9 of the root make 337, past the limit although each name
  // has only 40.
  for (int level = 0; level < 8; ++level) {
    directories.push_back(std::string(40, static_cast<char>('a' + level)));
    report_path += "\\" + directories.back();
  }
  WriteDeepFile(long_root, directories, "deep.h", "{ \"DEEP\", T_CMD }\r\n");
  WriteDeepFile(long_root, directories, "deep.c", "checkstring(\"FAR\")\n");
  ASSERT_GT(tree.source().size() + report_path.size(), std::size_t{MAX_PATH});

  StringChannel out;
  StringChannel errors;
  NativeHostFiles host;
  EXPECT_EQ(RunSurvey({"..\\Source", tree.source()}, host, out, errors), 0);
  EXPECT_EQ(
      out.bytes(),
      "########## searching header files ##########,################,##,##,##,##,##,##,##\r\n" +
          report_path +
          "\\deep.h,DEEP           ,C,  ,  , ,  , , \r\n"
          "\r\n"
          "\r\n\r\n"
          "########## sorted list of tokens ###########\r\n"
          ",DEEP,C,  ,  , ,  , , \r\n"
          "\r\n\r\n\r\n"
          "########## searching C files ###############\r\n"
          "extracted from " +
          report_path +
          "\\deep.c\r\n"
          " ,FAR\r\n"
          "\r\n");
  // The error_code overload does not throw, so a failed clean-up leaves the test's result alone.
  std::error_code error;
  fs::remove_all(long_root / directories.front(), error);
}

TEST(LongPathTest, AMissingLongPathIsNotFound) {
  TempTree tree;
  NativeHostFiles host;
  std::unique_ptr<SourceFile> file;
  // One name of 250 bytes, within the limit for a name, past the one for a path.
  const Status status = host.OpenFile(tree.source() + "\\" + std::string(248, 'm') + ".h", &file);
  // Only the last name is missing, not a directory on the way. OpenFile saves this error before it
  // tries the path as a directory, so that second failure cannot replace it.
  EXPECT_EQ(status.code(), ERROR_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace tokensurvey
