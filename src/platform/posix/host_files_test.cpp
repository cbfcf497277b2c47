// The POSIX host's reads without an fstat per file: where the walk vouched
// for the tree (a plain file system, no listed file that may be the one
// passed over), a file's first read tells its size and type; anywhere else
// each file has its fstat at its open, as the host's tests of every host
// show (platform/host_files_test.cpp).
#include "platform/posix/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "platform/posix/file_id.h"
#include "platform/posix/plain_file_system.h"
#include "platform/posix/unique_fd.h"
#include "support/open_descriptors.h"
#include "support/temp_tree.h"

namespace tokensurvey {
namespace {

using testing::TempTree;

// Opens and lists the tree's top directory, as the walk does.
void Walk(HostFiles& host, const TempTree& tree) {
  std::unique_ptr<WalkDirectory> directory;
  DirectoryId id;
  DirectoryListing listing;
  ASSERT_TRUE(host.OpenDirectory(tree.source(), &directory, &id).ok());
  ASSERT_TRUE(host.ListDirectory(*directory, &listing).ok());
}

bool TreeIsPlain(const TempTree& tree) {
  const UniqueFd fd(open(tree.source().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return LiesOnPlainFileSystem(fd.get());
}

void Append(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

FileId IdentityOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return IdOf(info);
}

// Everything the host gives for the file at path, read in blocks of
// block_size; before_first runs once it is open, after_first once its first
// block is read.
std::string ReadThrough(
    HostFiles& host, const std::string& path, std::size_t block_size,
    const std::function<void()>& before_first = [] {},
    const std::function<void()>& after_first = [] {}) {
  std::unique_ptr<SourceFile> file;
  const Status opened = host.OpenFile(path, &file);
  EXPECT_TRUE(opened.ok()) << path << ": " << opened.code();
  if (!opened.ok()) return "(not opened)";
  before_first();
  std::string bytes;
  std::string block(block_size, '\0');
  for (bool first = true;; first = false) {
    std::size_t got = 0;
    const Status read = file->Read(block.data(), block.size(), &got);
    EXPECT_TRUE(read.ok()) << path << ": " << read.code();
    if (first) after_first();
    if (!read.ok() || got == 0) break;
    bytes.append(block.data(), got);
    if (bytes.size() > 100000) break;  // a device read for ever
  }
  EXPECT_TRUE(file->Close().ok()) << path;
  return bytes;
}

constexpr std::size_t kBlock = 64;

// A file a byte shorter than the block is whole after its first read;
// one that fills it has its fstat then, and is read to that size. Bytes
// written after the first read are never read, with the walk's vouching or
// without it.
struct AroundTheBlock {
  const char* name;
  std::size_t size;
};

class AroundTheBlockTest : public ::testing::TestWithParam<AroundTheBlock> {};

TEST_P(AroundTheBlockTest, ReadsTheFileAsItStoodAtItsFirstRead) {
  TempTree tree;
  std::string bytes;
  for (std::size_t i = 0; i < GetParam().size; ++i) bytes += static_cast<char>('a' + i % 26);
  tree.WriteFile("f.h", bytes);
  const std::string path = tree.source() + "/f.h";
  for (const bool walked : {true, false}) {
    PosixHostFiles host;
    if (walked) Walk(host, tree);
    EXPECT_EQ(ReadThrough(
                  host, path, kBlock, [] {}, [&] { Append(path, "+++"); }),
              bytes)
        << (walked ? "walked" : "not walked");
    bytes += "+++";
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, AroundTheBlockTest,
                         ::testing::Values(AroundTheBlock{"Empty", 0},
                                           AroundTheBlock{"OneShort", kBlock - 1},
                                           AroundTheBlock{"Exactly", kBlock},
                                           AroundTheBlock{"OneMore", kBlock + 1},
                                           AroundTheBlock{"TwoBlocks", 2 * kBlock}),
                         [](const ::testing::TestParamInfo<AroundTheBlock>& info) {
                           return std::string(info.param.name);
                         });

// A file that grows between its open and its first read is read to the
// size it had at that read where the walk vouched for the tree, and to the
// size it had at its open where the open took an fstat: without a walk, and
// where a listed file may be the one passed over, by its inode or by a
// link's target, or the file passed over was named after the walk began.
// The file passed over, where the tree holds it, is read as empty.
struct Vouching {
  const char* name;
  bool walked;
  const char* passed_over;  // under the setup's top directory, or none
  bool named_after_walk;
  std::string_view grown;  // what grows.h reads as
  const char* in_tree;     // the path under Source it is reached by, or none
};

class VouchingTest : public ::testing::TestWithParam<Vouching> {};

TEST_P(VouchingTest, DecidesWhetherAFileHasItsFstat) {
  const Vouching& c = GetParam();
  TempTree tree;
  if (!TreeIsPlain(tree)) GTEST_SKIP() << "the tree is not on a plain file system";
  tree.WriteFile("grows.h", "12345");
  tree.WriteFile("report.h", "{ \"R\", T_CMD }\n");
  tree.MakeLink("to_outside.h", "../outside.h");
  std::ofstream(tree.top() + "/outside.h") << "{ \"O\", T_CMD }\n";
  std::ofstream(tree.top() + "/elsewhere.h") << "{ \"E\", T_CMD }\n";
  PosixHostFiles host;
  const std::string passed_over = c.passed_over != nullptr ? tree.top() + "/" + c.passed_over : "";
  if (c.passed_over != nullptr && !c.named_after_walk) host.PassOver(IdentityOf(passed_over));
  if (c.walked) Walk(host, tree);
  if (c.passed_over != nullptr && c.named_after_walk) host.PassOver(IdentityOf(passed_over));
  const std::string grows = tree.source() + "/grows.h";
  EXPECT_EQ(ReadThrough(host, grows, kBlock, [&] { Append(grows, "6789"); }), c.grown);
  if (c.in_tree != nullptr) {
    EXPECT_EQ(ReadThrough(host, tree.source() + "/" + c.in_tree, kBlock), "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VouchingTest,
    ::testing::Values(
        Vouching{"NotWalked", false, nullptr, false, "12345", nullptr},
        Vouching{"Walked", true, nullptr, false, "123456789", nullptr},
        Vouching{"PassingOverAFileElsewhere", true, "elsewhere.h", false, "123456789", nullptr},
        Vouching{"PassingOverAListedFile", true, "Source/report.h", false, "12345", "report.h"},
        Vouching{"PassingOverALinksTarget", true, "outside.h", false, "12345", "to_outside.h"},
        Vouching{"PassingOverNamedAfterTheWalk", true, "Source/report.h", true, "12345",
                 "report.h"}),
    [](const ::testing::TestParamInfo<Vouching>& info) { return std::string(info.param.name); });

// A walk that meets a file system that is not plain (here /proc) leaves
// every file of the run to its fstat at its open.
TEST(PosixHostFilesTest, AWalkThroughProcLeavesEveryFileItsFstat) {
  TempTree tree;
  if (!TreeIsPlain(tree)) GTEST_SKIP() << "the tree is not on a plain file system";
  std::unique_ptr<WalkDirectory> proc;
  DirectoryId id;
  PosixHostFiles host;
  if (!host.OpenDirectory("/proc/self", &proc, &id).ok()) GTEST_SKIP() << "no /proc here";
  tree.WriteFile("grows.h", "12345");
  Walk(host, tree);
  const std::string grows = tree.source() + "/grows.h";
  EXPECT_EQ(ReadThrough(host, grows, kBlock, [&] { Append(grows, "6789"); }), "12345");
}

// What took a listed file's place since the walk is read as empty, its
// bytes read first dropped: a device that fills the block, a directory
// (EISDIR), a FIFO with a writer and nothing written yet (EAGAIN), and one
// without a writer (no bytes, empty either way).
TEST(PosixHostFilesTest, WhatIsNoRegularFileAfterTheWalkReadsAsEmpty) {
  TempTree tree;
  tree.WriteFile("zero.h", "");
  tree.WriteFile("dir.h", "");
  tree.WriteFile("fifo.h", "");
  tree.WriteFile("lonely.h", "");
  PosixHostFiles host;
  Walk(host, tree);
  const std::string source = tree.source() + "/";
  ASSERT_EQ(unlink((source + "zero.h").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", (source + "zero.h").c_str()), 0);
  ASSERT_EQ(unlink((source + "dir.h").c_str()), 0);
  ASSERT_EQ(mkdir((source + "dir.h").c_str(), 0755), 0);
  ASSERT_EQ(unlink((source + "fifo.h").c_str()), 0);
  ASSERT_EQ(mkfifo((source + "fifo.h").c_str(), 0600), 0);
  ASSERT_EQ(unlink((source + "lonely.h").c_str()), 0);
  ASSERT_EQ(mkfifo((source + "lonely.h").c_str(), 0600), 0);
  const UniqueFd writer(open((source + "fifo.h").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(writer.valid());
  for (const std::size_t block : {kBlock, std::size_t{256} * 1024}) {
    for (const char* name : {"zero.h", "dir.h", "fifo.h", "lonely.h"}) {
      EXPECT_EQ(ReadThrough(host, source + name, block), "") << name << " " << block;
    }
  }
}

// A walk directory handed back closed is opened again in place as the next
// one: the directory named, listed as itself, with no descriptor left of
// the one before.
TEST(PosixHostFilesTest, ADirectoryOpenedInPlaceOfAnotherIsTheOneNamed) {
  TempTree tree;
  tree.WriteFile("a/x.h", "");
  tree.WriteFile("b/y.h", "");
  PosixHostFiles host;
  std::unique_ptr<WalkDirectory> top;
  std::unique_ptr<WalkDirectory> sub;
  DirectoryId id;
  DirectoryId first;
  DirectoryId second;
  ASSERT_TRUE(host.OpenDirectory(tree.source(), &top, &id).ok());
  host.HoldDirectory(*top);
  ASSERT_TRUE(host.OpenSubdirectory(*top, "a", &sub, &first).ok());
  host.HoldDirectory(*sub);
  const int open_before = testing::CountOpenDescriptors();
  const WalkDirectory* const was = sub.get();
  sub->Close();
  ASSERT_TRUE(host.OpenSubdirectory(*top, "b", &sub, &second).ok());
  EXPECT_EQ(sub.get(), was);
  EXPECT_TRUE(sub->IsOpen());
  EXPECT_FALSE(first == second);
  EXPECT_EQ(testing::CountOpenDescriptors(), open_before);
  DirectoryListing listing;
  ASSERT_TRUE(host.ListDirectory(*sub, &listing).ok());
  ASSERT_EQ(listing.entries.size(), 1U);
  EXPECT_EQ(listing.NameOf(listing.entries[0]), "y.h");
  sub->Close();
  ASSERT_TRUE(host.OpenDirectory(tree.source() + "/a", &sub, &second).ok());
  EXPECT_TRUE(first == second);
}

}  // namespace
}  // namespace tokensurvey
