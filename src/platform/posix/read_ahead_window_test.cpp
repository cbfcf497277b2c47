#include "platform/posix/read_ahead_window.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace tokensurvey {
namespace {

// The host as a test plays it: each file's residence in the order the
// window asks, and the descriptors it announced.
struct FakeHost {
  std::deque<Residence> answers;
  std::vector<int> asked;
  std::vector<int> announced;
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

class ReadAheadWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { fake = &host_; }
  void TearDown() override { fake = nullptr; }

  // Opens one more file ahead (a descriptor of /dev/null standing for it,
  // its size 100 more than its number) and returns its descriptor.
  int AddFile(std::size_t number) {
    UniqueFd fd(open("/dev/null", O_RDONLY | O_CLOEXEC));
    const int raw = fd.get();
    window_.Add(Path(number), std::move(fd), {{}, static_cast<std::int64_t>(number + 100)});
    return raw;
  }

  std::string_view Path(std::size_t number) {
    while (paths_.size() <= number) paths_.push_back("f" + std::to_string(paths_.size()));
    return paths_[number];
  }

  FakeHost host_;
  RegularFile file_;               // what Take hands over of a file's fstat
  std::deque<std::string> paths_;  // the window keeps views of these
  ReadAheadWindow window_{{FakeResidenceOf, FakeAnnounce}};
};

TEST_F(ReadAheadWindowTest, HandsFilesOverInOrderAndEmptiesWhenAskedOutOfOrder) {
  const int first = AddFile(0);
  window_.Add(Path(1), UniqueFd(), {});  // its early open failed
  AddFile(2);
  UniqueFd fd;
  ASSERT_TRUE(window_.Take(Path(0), &fd, &file_));
  EXPECT_EQ(fd.get(), first);
  EXPECT_EQ(file_.size, 100);  // the open's fstat, carried to its turn
  EXPECT_TRUE(window_.Take(Path(1), &fd, &file_));
  EXPECT_FALSE(fd.valid());  // opened again at its turn
  EXPECT_EQ(window_.size(), 1U);

  AddFile(3);
  EXPECT_FALSE(window_.Take(Path(3), &fd, &file_));  // f2 was skipped
  EXPECT_EQ(window_.size(), 0U);
  EXPECT_FALSE(fd.valid());
  EXPECT_FALSE(window_.Take(Path(2), &fd, &file_));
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

}  // namespace
}  // namespace tokensurvey
