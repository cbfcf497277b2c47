#include "platform/posix/read_ahead_window.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <set>
#include <string>
#include <vector>

namespace tokensurvey {
namespace {

// The host as a test plays it: each file's residence in the order the
// window asks, the descriptors it announced, those it asked whether they
// are regular files, and those that are not.
struct FakeHost {
  std::deque<Residence> answers;
  std::vector<int> asked;
  std::vector<int> announced;
  std::vector<int> statted;
  std::set<int> not_regular;
};

FakeHost* fake = nullptr;

Residence FakeResidenceOf(int fd) {
  fake->asked.push_back(fd);
  if (fake->answers.empty()) return Residence::kUnknown;
  const Residence answer = fake->answers.front();
  fake->answers.pop_front();
  return answer;
}

void FakeAnnounce(int fd) { fake->announced.push_back(fd); }

// A regular file of size 100 more than its descriptor, unless named not to
// be: once, for the window closes it and its number is given out again.
bool FakeRegularFile(int fd, RegularFile* file) {
  fake->statted.push_back(fd);
  if (fake->not_regular.erase(fd) != 0) return false;
  *file = {true, {}, fd + 100};
  return true;
}

class ReadAheadWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { fake = &host_; }
  void TearDown() override { fake = nullptr; }

  // Opens one more file ahead (a descriptor of /dev/null standing for it)
  // and returns its descriptor.
  int AddFile(std::size_t number) {
    UniqueFd fd(open("/dev/null", O_RDONLY | O_CLOEXEC));
    const int raw = fd.get();
    window_.Add(Path(number), std::move(fd));
    return raw;
  }

  std::string_view Path(std::size_t number) {
    while (paths_.size() <= number) paths_.push_back("f" + std::to_string(paths_.size()));
    return paths_[number];
  }

  FakeHost host_;
  RegularFile file_;               // what Take hands over of a file's fstat
  std::deque<std::string> paths_;  // the window keeps views of these
  ReadAheadWindow window_{{FakeResidenceOf, FakeAnnounce, FakeRegularFile}};
};

TEST_F(ReadAheadWindowTest, HandsFilesOverInOrderAndEmptiesWhenAskedOutOfOrder) {
  const int first = AddFile(0);
  window_.Add(Path(1), UniqueFd());  // its early open failed
  const int third = AddFile(2);
  UniqueFd fd;
  ASSERT_TRUE(window_.Take(Path(0), &fd, &file_));
  EXPECT_EQ(fd.get(), first);
  EXPECT_TRUE(file_.known);  // sampled: its fstat, carried to its turn
  EXPECT_EQ(file_.size, first + 100);
  EXPECT_TRUE(window_.Take(Path(1), &fd, &file_));
  EXPECT_FALSE(fd.valid());  // opened again at its turn
  EXPECT_EQ(window_.size(), 1U);
  // Neither sampled nor announced, the third file had no fstat.
  EXPECT_EQ(host_.statted, std::vector<int>{first});
  ASSERT_TRUE(window_.Take(Path(2), &fd, &file_));
  EXPECT_EQ(fd.get(), third);
  EXPECT_FALSE(file_.known);

  fd.Reset();
  AddFile(3);
  AddFile(4);
  EXPECT_FALSE(window_.Take(Path(4), &fd, &file_));  // f3 was skipped
  EXPECT_EQ(window_.size(), 0U);
  EXPECT_FALSE(fd.valid());
  EXPECT_FALSE(window_.Take(Path(3), &fd, &file_));
}

TEST_F(ReadAheadWindowTest, StopsGrowingWhenDescriptorsRunShort) {
  AddFile(0);
  AddFile(1);
  window_.StopGrowing();
  EXPECT_FALSE(window_.HasRoom());
  UniqueFd fd;
  ASSERT_TRUE(window_.Take(Path(0), &fd, &file_));
  EXPECT_TRUE(window_.HasRoom());
  AddFile(2);
  EXPECT_FALSE(window_.HasRoom());
}

TEST_F(ReadAheadWindowTest, ASampleOnDiskAnnouncesTheFilesWaitingThatAreOnDiskToo) {
  host_.answers = {Residence::kInMemory};
  std::vector<int> fds;
  for (std::size_t i = 0; i < kFilesOpenAhead; ++i) fds.push_back(AddFile(i));
  EXPECT_EQ(host_.asked.size(), 1U);  // one file in kSampleEvery
  EXPECT_TRUE(host_.announced.empty());

  UniqueFd fd;
  ASSERT_TRUE(window_.Take(Path(0), &fd, &file_));
  // The new file is sampled on disk; then each waiting one is asked about:
  // f1 and f3 are on disk, the others in memory.
  host_.answers = {Residence::kOnDisk, Residence::kOnDisk, Residence::kInMemory,
                   Residence::kOnDisk};
  const int sampled = AddFile(kFilesOpenAhead);
  EXPECT_TRUE(window_.announcing());
  EXPECT_EQ(host_.announced, (std::vector<int>{fds[1], fds[3], sampled}));
}

TEST_F(ReadAheadWindowTest, WhileAnnouncingEveryFileIsAnnouncedButASampleInMemory) {
  host_.answers = {Residence::kOnDisk, Residence::kInMemory, Residence::kUnknown};
  std::vector<int> fds;
  UniqueFd fd;
  for (std::size_t i = 0; i <= 2 * kSampleEvery; ++i) {
    fds.push_back(AddFile(i));
    ASSERT_TRUE(window_.Take(Path(i), &fd, &file_));
  }
  // Still one look in kSampleEvery: on a tree on disk the look costs more
  // than the announcing.
  EXPECT_EQ(host_.asked, (std::vector<int>{fds[0], fds[kSampleEvery], fds[2 * kSampleEvery]}));
  std::vector<int> expected = fds;
  expected.erase(expected.begin() + kSampleEvery);
  EXPECT_EQ(host_.announced, expected);
  EXPECT_TRUE(window_.announcing());
}

TEST_F(ReadAheadWindowTest, SamplesInMemoryInARowSwitchAnnouncingOff) {
  host_.answers = {Residence::kOnDisk};
  for (std::size_t i = 0; i < kSampleEvery; ++i) host_.answers.push_back(Residence::kInMemory);
  UniqueFd fd;
  const std::size_t last_sample = kSampleEvery * kSampleEvery;
  for (std::size_t i = 0; i <= last_sample; ++i) {
    AddFile(i);
    ASSERT_TRUE(window_.Take(Path(i), &fd, &file_));
    EXPECT_EQ(window_.announcing(), i < last_sample) << i;
  }
  // Every file but the kSampleEvery samples found in memory.
  EXPECT_EQ(host_.announced.size(), last_sample + 1 - kSampleEvery);
  // Off, files go unannounced until a sample on disk starts it again.
  host_.announced.clear();
  host_.answers = {Residence::kOnDisk};
  for (std::size_t i = last_sample + 1; i < last_sample + 2 * kSampleEvery; ++i) {
    AddFile(i);
    ASSERT_TRUE(window_.Take(Path(i), &fd, &file_));
  }
  EXPECT_TRUE(window_.announcing());
  EXPECT_EQ(host_.announced.size(), kSampleEvery);
}

TEST_F(ReadAheadWindowTest, WhereTheHostCannotTellEveryFileIsAnnouncedAndNoneSampled) {
  host_.answers = {Residence::kCannotTell};
  UniqueFd fd;
  for (std::size_t i = 0; i < 3 * kSampleEvery; ++i) {
    AddFile(i);
    ASSERT_TRUE(window_.Take(Path(i), &fd, &file_));
  }
  EXPECT_EQ(host_.asked.size(), 1U);
  EXPECT_EQ(host_.announced.size(), 3 * kSampleEvery);
}

// On a tree in memory the window neither samples nor announces most files,
// and those cost it no fstat; one that would be sampled or announced is
// asked first, and what is no regular file is let go unread, the sample
// falling on the next file instead.
TEST_F(ReadAheadWindowTest, OnlyFilesItSamplesOrAnnouncesAreAskedWhatTheyAre) {
  host_.answers = {Residence::kInMemory, Residence::kInMemory};
  UniqueFd fd;
  std::vector<int> fds;
  for (std::size_t i = 0; i < 2 * kSampleEvery; ++i) {
    fds.push_back(AddFile(i));
    ASSERT_TRUE(window_.Take(Path(i), &fd, &file_));
  }
  EXPECT_EQ(host_.statted, (std::vector<int>{fds[0], fds[kSampleEvery]}));
  EXPECT_TRUE(host_.announced.empty());

  host_.statted.clear();
  host_.asked.clear();
  // The next sample is a device: let go, never read; the file after it is
  // sampled, found on disk, and from then on every file is asked and
  // announced, but a device.
  host_.answers = {Residence::kOnDisk};
  UniqueFd device(open("/dev/null", O_RDONLY | O_CLOEXEC));
  const int device_fd = device.get();
  host_.not_regular = {device_fd};
  window_.Add(Path(2 * kSampleEvery), std::move(device));
  const int sampled = AddFile(2 * kSampleEvery + 1);
  const int next = AddFile(2 * kSampleEvery + 2);
  EXPECT_EQ(host_.asked, std::vector<int>{sampled});
  EXPECT_EQ(host_.statted, (std::vector<int>{device_fd, sampled, next}));
  EXPECT_EQ(host_.announced, (std::vector<int>{sampled, next}));
  ASSERT_TRUE(window_.Take(Path(2 * kSampleEvery), &fd, &file_));
  EXPECT_FALSE(fd.valid());  // opened again at its turn, and passed over
  EXPECT_FALSE(file_.known);
}

// Files waiting when a sample starts the announcing, and all of them where
// the host cannot tell, are asked what they are before they are read from
// or announced.
TEST_F(ReadAheadWindowTest, NoDeviceWaitingIsAskedAboutOrAnnounced) {
  UniqueFd fd;
  const int first = AddFile(0);  // sampled: unknown residence
  UniqueFd device(open("/dev/null", O_RDONLY | O_CLOEXEC));
  const int device_fd = device.get();
  host_.not_regular = {device_fd};
  window_.Add(Path(1), std::move(device));
  const int waiting = AddFile(2);
  ASSERT_TRUE(window_.Take(Path(0), &fd, &file_));
  EXPECT_EQ(host_.statted, std::vector<int>{first});
  for (std::size_t i = 3; i < kSampleEvery; ++i) AddFile(i);
  host_.answers = {Residence::kCannotTell};
  const int sample = AddFile(kSampleEvery);  // the device did not count
  EXPECT_EQ(std::count(host_.announced.begin(), host_.announced.end(), device_fd), 0);
  EXPECT_EQ(std::count(host_.announced.begin(), host_.announced.end(), waiting), 1);
  EXPECT_EQ(host_.announced.back(), sample);
  EXPECT_EQ(host_.announced.size(), kSampleEvery - 1);  // all but the device
  EXPECT_EQ(host_.asked.back(), sample);
}

}  // namespace
}  // namespace tokensurvey
