// What an entry is, from the type its listing gives it, and from a look at
// it where the file system gives none (DT_UNKNOWN, as XFS without ftype,
// some network and FUSE file systems do): such entries are walked too.
#include "platform/posix/entry_kind.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/posix/file_id.h"
#include "platform/posix/unique_fd.h"
#include "support/temp_tree.h"

namespace tokensurvey {
namespace {

using testing::TempTree;

TEST(KindOfEntryTest, TakesTheListedTypeOrLooks) {
  TempTree tree;
  tree.WriteFile("file.h", "");
  tree.MakeDirectory("dir");
  tree.MakeLink("to_file.h", "file.h");
  tree.MakeLink("to_dir", "dir");
  tree.MakeLink("dangling.h", "nowhere.h");
  ASSERT_EQ(mkfifo((tree.source() + "/fifo.h").c_str(), 0600), 0);
  const UniqueFd dir(open(tree.source().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(dir.valid());
  struct Case {
    const char* name;
    unsigned char listed;  // the type a listing that says it gives
    EntryKind kind;
  };
  const Case cases[] = {
      {"file.h", DT_REG, EntryKind::kFile},      {"dir", DT_DIR, EntryKind::kDirectory},
      {"to_file.h", DT_LNK, EntryKind::kFile},   {"to_dir", DT_LNK, EntryKind::kDirectory},
      {"dangling.h", DT_LNK, EntryKind::kFile},  {"fifo.h", DT_FIFO, EntryKind::kOther},
      {"gone.h", DT_UNKNOWN, EntryKind::kOther},  // removed since the listing
  };
  EntryTarget target;
  for (const Case& c : cases) {
    EXPECT_EQ(KindOfEntry(dir.get(), c.listed, c.name, &target), c.kind) << c.name;
    EXPECT_EQ(KindOfEntry(dir.get(), DT_UNKNOWN, c.name, &target), c.kind) << c.name << " unknown";
  }
}

// A look says what the entry leads to, so that the host can tell whether a
// link leads to the file it passes over; a listed type gives nothing.
TEST(KindOfEntryTest, ALookSaysWhatTheLinkLeadsTo) {
  TempTree tree;
  tree.WriteFile("file.h", "");
  tree.MakeLink("to_file.h", "file.h");
  tree.MakeLink("dangling.h", "nowhere.h");
  const UniqueFd dir(open(tree.source().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(dir.valid());
  struct stat file {};
  ASSERT_EQ(stat((tree.source() + "/file.h").c_str(), &file), 0);
  EntryTarget target;
  ASSERT_EQ(KindOfEntry(dir.get(), DT_LNK, "to_file.h", &target), EntryKind::kFile);
  EXPECT_TRUE(target.looked && target.found);
  EXPECT_EQ(target.id, IdOf(file));
  ASSERT_EQ(KindOfEntry(dir.get(), DT_LNK, "dangling.h", &target), EntryKind::kFile);
  EXPECT_TRUE(target.looked);
  EXPECT_FALSE(target.found);
  ASSERT_EQ(KindOfEntry(dir.get(), DT_REG, "file.h", &target), EntryKind::kFile);
  EXPECT_FALSE(target.looked);
}

}  // namespace
}  // namespace tokensurvey
