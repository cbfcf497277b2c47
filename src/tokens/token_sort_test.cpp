#include "tokens/token_sort.h"

#include <gtest/gtest.h>

namespace tokensurvey {
namespace {

// Marks carry each entry's original position, so the order of equal names
// can be checked.
std::vector<std::string> Sorted(const std::vector<std::string>& names) {
  TTokenTable table;
  for (std::size_t i = 0; i < names.size(); ++i) {
    table.push_back({names[i], static_cast<TTokenMarks>(i + 1)});
  }
  SortTokens(table);
  std::vector<std::string> result;
  for (const TTokenEntry& entry : table) result.push_back(entry.Name + std::to_string(entry.Marks));
  return result;
}

TEST(SortTokensTest, OrderOfEqualNames) {
  EXPECT_EQ(Sorted({"B", "B", "A"}), (std::vector<std::string>{"A3", "B2", "B1"}));
  EXPECT_EQ(Sorted({"B", "A", "B"}), (std::vector<std::string>{"A2", "B1", "B3"}));
  EXPECT_EQ(Sorted({"B", "B", "B", "A", "A"}),
            (std::vector<std::string>{"A4", "A5", "B3", "B1", "B2"}));
}

TEST(SortTokensTest, BytesUnsignedPrefixFirstCaseByValue) {
  EXPECT_EQ(Sorted({"Print", "PRINT", "ENDIF", "END", "", "\xe9", "z"}),
            (std::vector<std::string>{"5", "END4", "ENDIF3", "PRINT2", "Print1", "z7",
                                      "\xe9"
                                      "6"}));
}

}  // namespace
}  // namespace tokensurvey
