// The one bound on a disk: each count refused at the first claim past it, and nothing before.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "backends/disk/DiskBudget.h"

namespace brugnafo {
namespace {

// In order, the bounds are 100 bytes of files, 3 entries, 40 bytes of paths in all, 8 bytes a
// name, 20 bytes a path and 2 folders deep. They are this small so that a claim or a few reach
// each one.
constexpr DiskBounds kSmall{100, 3, 40, 8, 20, 2};

// Each call starts a fresh budget, so no case inherits another's counts. Only a DiskRefusal
// becomes text; another exception would escape and fail the test.
std::string refusalOf(const std::function<void(DiskBudget&)>& claims) {
  DiskBudget budget(kSmall);
  try {
    claims(budget);
  } catch (const DiskRefusal& refusal) {
    return refusal.what();
  }
  return "(taken)";
}

TEST(DiskBudgetTest, EachBoundRefusesTheFirstClaimPastIt) {
  struct Case {
    const char* what;
    std::function<void(DiskBudget&)> claims;
    std::string refusal;
  };
  // Each case past a bound stays within the others, so the message shows which bound refused it.
  const std::vector<Case> cases = {
      {"bytes up to the bound", [](DiskBudget& b) { b.claimBytes(60), b.claimBytes(40); },
       "(taken)"},
      {"one byte past it", [](DiskBudget& b) { b.claimBytes(60), b.claimBytes(41); },
       "it holds more than 100 bytes of files"},
      {"a hole of 2^62 bytes", [](DiskBudget& b) { b.claimBytes(std::uint64_t{1} << 62); },
       "it holds more than 100 bytes of files"},
      {"after a hole, a byte more",
       [](DiskBudget& b) {
         b.claimBytes(100);
         b.claimBytes(1);
       },
       "it holds more than 100 bytes of files"},
      {"three entries",
       [](DiskBudget& b) { b.claimEntry("a"), b.claimEntry("b"), b.claimEntry("c"); }, "(taken)"},
      {"a fourth",
       [](DiskBudget& b) {
         // The four paths come to only 4 bytes, so the count of entries alone can refuse the last.
         b.claimEntry("a"), b.claimEntry("b"), b.claimEntry("c"), b.claimEntry("d");
       },
       "it holds more than 3 entries"},
      {"a name of 8 bytes", [](DiskBudget& b) { b.claimEntry("CARTELLA/12345678"); }, "(taken)"},
      {"a name of 9 bytes", [](DiskBudget& b) { b.claimEntry("123456789"); },
       "it holds a name longer than 8 bytes"},
      {"a folder's name of 9 bytes", [](DiskBudget& b) { b.claimEntry("123456789/a"); },
       "it holds a name longer than 8 bytes"},
      {"a path of 21 bytes", [](DiskBudget& b) { b.claimEntry("12345678/1234567/1234"); },
       "it holds a path longer than 20 bytes"},
      {"paths of 40 bytes in all",
       [](DiskBudget& b) {
         // Slashes count: 20 + 19 + 1 = 40 bytes, with three entries, so two bounds are met
         // exactly and neither is passed.
         b.claimEntry("12345678/12345678/12"), b.claimEntry("1234567/1234567/123"),
             b.claimEntry("x");
       },
       "(taken)"},
      {"paths of 41 bytes in all",
       [](DiskBudget& b) {
         // One digit more in the second path gives 20 + 20 + 1 = 41; each path alone still fits in
         // 20.
         b.claimEntry("12345678/12345678/12"), b.claimEntry("1234567/1234567/1234"),
             b.claimEntry("x");
       },
       "its paths come to more than 40 bytes"},
      {"two folders deep", [](DiskBudget& b) { b.claimEntry("a/b/c"); }, "(taken)"},
      {"three folders deep", [](DiskBudget& b) { b.claimEntry("a/b/c/d"); },
       "its folders lie more than 2 deep"},
      {"slashes that name no folder", [](DiskBudget& b) { b.claimEntry("a//b/"); }, "(taken)"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusalOf(c.claims), c.refusal) << c.what;
}

TEST(DiskBudgetTest, ARefusedClaimCountsNothing) {
  DiskBudget budget(kSmall);
  budget.claimBytes(90);
  EXPECT_THROW(budget.claimBytes(11), DiskRefusal);
  EXPECT_EQ(budget.fileBytes(), 90u);
  EXPECT_EQ(budget.bytesLeft(), 10u);
  // This fits only if the refused 11 bytes were not counted: 90 + 10 = 100.
  budget.claimBytes(10);
  EXPECT_THROW(budget.claimEntry("123456789"), DiskRefusal);
  EXPECT_EQ(budget.entries(), 0u);
}

TEST(DiskBudgetTest, NoMemoryWhileReadingIsARefusal) {
  try {
    // The callable throws bad_alloc itself, so the test needs no real shortage of memory.
    refusingWhenMemoryRunsOut([]() -> int { throw std::bad_alloc(); });
    FAIL() << "no refusal";
  } catch (const DiskRefusal& refusal) {
    EXPECT_STREQ(refusal.what(), "there is not enough memory to read it");
  }
  // Without a failure, the callable's result comes back unchanged.
  EXPECT_EQ(refusingWhenMemoryRunsOut([] { return 7; }), 7);
}

}  // namespace
}  // namespace brugnafo
