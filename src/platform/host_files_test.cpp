#include "platform/native_host_files.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/windows/file_id.h"
#else
#include <sys/stat.h>

#include "platform/posix/file_id.h"
#endif

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "support/temp_tree.h"

namespace tokensurvey {
namespace {

using testing::TempTree;

// Everything a host gives for the file at host_path, read in small blocks.
std::string ReadThroughHost(HostFiles& host, const std::string& host_path) {
  std::unique_ptr<SourceFile> file;
  const Status opened = host.OpenFile(host_path, &file);
  EXPECT_TRUE(opened.ok()) << host_path << ": " << opened.code();
  std::string bytes;
  char block[4];
  for (;;) {
    std::size_t got = 0;
    const Status read = file->Read(block, sizeof block, &got);
    EXPECT_TRUE(read.ok()) << host_path << ": " << read.code();
    if (!read.ok() || got == 0) break;
    bytes.append(block, got);
    if (bytes.size() > 1000) break;  // a device read for ever
  }
  EXPECT_TRUE(file->Close().ok()) << host_path;
  return bytes;
}

FileId IdentityOf(const std::string& path) {
#ifdef _WIN32
  const HANDLE handle = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  BY_HANDLE_FILE_INFORMATION info{};
  EXPECT_TRUE(GetFileInformationByHandle(handle, &info)) << path;
  CloseHandle(handle);
#else
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
#endif
  return IdOf(info);
}

#ifdef _WIN32
constexpr const char* kEndlessDevice = "NUL";  // a character device, not a file on disk
#else
constexpr const char* kEndlessDevice = "/dev/zero";
#endif

// What took a listed file's place since the listing is passed over as the
// walk would have passed it over: opened as an empty file, on every host.
TEST(HostFilesTest, WhatIsNotARegularFileOpensAsAnEmptyFile) {
  TempTree tree;
  tree.MakeDirectory("old.h");
  NativeHostFiles host;
  EXPECT_EQ(ReadThroughHost(host, tree.source() + kHostPathSeparator + "old.h"), "");
  EXPECT_EQ(ReadThroughHost(host, kEndlessDevice), "");
}

// The file the report goes to is never read back as input.
TEST(HostFilesTest, TheFileNamedToPassOverOpensAsAnEmptyFile) {
  TempTree tree;
  tree.WriteFile("out.h", "{ \"A\", T_CMD }\n");
  tree.WriteFile("in.h", "{ \"B\", T_CMD }\n");
  const std::string out = tree.source() + kHostPathSeparator + "out.h";
  const std::string in = tree.source() + kHostPathSeparator + "in.h";
  NativeHostFiles host;
  host.PassOver(IdentityOf(out));
  EXPECT_EQ(ReadThroughHost(host, out), "");
  EXPECT_EQ(ReadThroughHost(host, in), "{ \"B\", T_CMD }\n");
}

// Reads a file through the host in small blocks, changing it by change
// once it is open.
std::string ReadChangedAfterOpen(const std::string& path, const std::function<void()>& change) {
  NativeHostFiles host;
  std::unique_ptr<SourceFile> file;
  EXPECT_TRUE(host.OpenFile(path, &file).ok());
  change();
  std::string bytes;
  char block[4];
  std::size_t got = 0;
  while (file->Read(block, sizeof block, &got).ok() && got > 0) bytes.append(block, got);
  EXPECT_TRUE(file->Close().ok());
  return bytes;
}

// A file is read to the size it had when it was opened: a report fed back
// into the tree through a pipe would otherwise grow with every row it gives.
TEST(HostFilesTest, AFileIsReadToTheSizeItHadWhenItWasOpened) {
  TempTree tree;
  tree.WriteFile("grows.h", "12345");
  tree.WriteFile("empty.h", "");
  tree.WriteFile("shrinks.h", "123456789");
  const std::string grows = tree.source() + kHostPathSeparator + "grows.h";
  const std::string empty = tree.source() + kHostPathSeparator + "empty.h";
  const std::string shrinks = tree.source() + kHostPathSeparator + "shrinks.h";
  const auto append = [](const std::string& path) {
    std::ofstream(path, std::ios::binary | std::ios::app) << "6789";
  };
  EXPECT_EQ(ReadChangedAfterOpen(grows, [&] { append(grows); }), "12345");
  EXPECT_EQ(ReadChangedAfterOpen(empty, [&] { append(empty); }), "");
  EXPECT_EQ(ReadChangedAfterOpen(shrinks, [&] { std::ofstream(shrinks) << "123"; }), "123");
}

#ifdef __linux__
// A file the kernel makes as it is read has a size of 0, and is read to its
// end all the same.
TEST(HostFilesTest, AFileMadeOnReadingIsReadToItsEnd) {
  struct stat info {};
  ASSERT_EQ(stat("/proc/self/status", &info), 0);
  ASSERT_EQ(info.st_size, 0);
  const std::string bytes = ReadChangedAfterOpen("/proc/self/status", [] {});
  EXPECT_EQ(bytes.substr(0, 5), "Name:");
  EXPECT_EQ(bytes.back(), '\n');
}
#endif

}  // namespace
}  // namespace tokensurvey
