// Holds the contents tables of both editions against the rules for titles and file names.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "editions/issue10/Issue10Data.h"
#include "editions/issue8/Issue8Data.h"

namespace brugnafo {
namespace {

using Contents = std::array<ContentsEntry, 22>;

struct EditionContents {
  const char* name;
  Contents (*contents)();
  bool apostropheInFileNames;
};

std::ostream& operator<<(std::ostream& out, const EditionContents& edition) {
  return out << edition.name;
}

// The menu letter of entry index i (0-based), for failure messages.
std::string letterOf(std::size_t i) {
  return std::string(1, static_cast<char>('A' + i));
}

bool isUpperOrDigit(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isTitleCharacter(char c) {
  return isUpperOrDigit(c) || c == ' ' || c == '\'' || c == '.' || c == '&';
}

bool isFileNameCharacter(char c, bool apostropheAllowed) {
  return isUpperOrDigit(c) || (apostropheAllowed && c == '\'');
}

class ContentsTableTest : public ::testing::TestWithParam<EditionContents> {
 protected:
  Contents contents = GetParam().contents();
};

TEST_P(ContentsTableTest, TitlesAreUpperCaseWithinLengthAndCharacters) {
  for (std::size_t i = 0; i < contents.size(); ++i) {
    const std::string& title = contents[i].title;
    SCOPED_TRACE("entry " + letterOf(i) + " \"" + title + "\"");
    EXPECT_GE(title.size(), 4u);
    EXPECT_LE(title.size(), 19u);
    EXPECT_TRUE(std::all_of(title.begin(), title.end(), isTitleCharacter));
    ASSERT_FALSE(title.empty());
    EXPECT_NE(title.front(), ' ');
    EXPECT_NE(title.back(), ' ');
  }
}

TEST_P(ContentsTableTest, FileNamesAreBareNamesWithinLengthAndCharacters) {
  const bool apostrophe = GetParam().apostropheInFileNames;
  for (std::size_t i = 0; i < contents.size(); ++i) {
    const std::string& fileName = contents[i].fileName;
    SCOPED_TRACE("entry " + letterOf(i) + " \"" + fileName + "\"");
    EXPECT_GE(fileName.size(), 4u);
    EXPECT_LE(fileName.size(), 8u);
    EXPECT_TRUE(std::all_of(fileName.begin(), fileName.end(),
                            [&](char c) { return isFileNameCharacter(c, apostrophe); }));
  }
}

TEST_P(ContentsTableTest, TitlesAndFileNamesAreDistinct) {
  std::set<std::string> titles;
  std::set<std::string> fileNames;
  for (const ContentsEntry& entry : contents) {
    EXPECT_TRUE(titles.insert(entry.title).second) << "title twice: " << entry.title;
    EXPECT_TRUE(fileNames.insert(entry.fileName).second) << "file twice: " << entry.fileName;
  }
  EXPECT_EQ(fileNames.count("00"), 0u) << "the opening text's name is taken";
}

INSTANTIATE_TEST_SUITE_P(Editions, ContentsTableTest,
                         ::testing::Values(EditionContents{"issue8", issue8Contents, false},
                                           EditionContents{"issue10", issue10Contents, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The Italian number words one to twenty-two.
const std::array<std::string, 22> kNumberWords = {
    "UNO",        "DUE",         "TRE",      "QUATTRO", "CINQUE",      "SEI",
    "SETTE",      "OTTO",        "NOVE",     "DIECI",   "UNDICI",      "DODICI",
    "TREDICI",    "QUATTORDICI", "QUINDICI", "SEDICI",  "DICIASSETTE", "DICIOTTO",
    "DICIANNOVE", "VENTI",       "VENTUNO",  "VENTIDUE"};

// The issue-8 file name for number n (1-based): its word in at most seven letters, then "1".
std::string numberFileName(std::size_t n) {
  return kNumberWords[n - 1].substr(0, 7) + "1";
}

// The number whose file name this is, or 0 when it is none of them.
std::size_t numberOfFileName(const std::string& fileName) {
  for (std::size_t n = 1; n <= kNumberWords.size(); ++n) {
    if (numberFileName(n) == fileName) return n;
  }
  return 0;
}

TEST(Issue8ContentsTest, FileNamesAreNumberWordsCutToSevenLettersAndOne) {
  const Contents contents = issue8Contents();
  for (std::size_t entry = 1; entry <= contents.size(); ++entry) {
    const std::string& fileName = contents[entry - 1].fileName;
    SCOPED_TRACE("entry " + std::to_string(entry) + " \"" + fileName + "\"");
    const std::size_t number = numberOfFileName(fileName);
    ASSERT_NE(number, 0u) << "not a number word";
    if (entry >= 15 && entry <= 21) {
      EXPECT_NE(number, entry) << "entries 15 to 21 carry the words of other numbers";
    } else {
      EXPECT_EQ(number, entry);
    }
  }
}

std::vector<std::string> wordsOf(const std::string& title) {
  std::vector<std::string> words;
  std::string word;
  for (char c : title) {
    if (c == ' ') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// A contraction keeps some of the title's letters, digits and apostrophes in their order,
// starting with its first character; the title's first eight letters are one such.
bool isContraction(const std::string& fileName, const std::string& title) {
  if (fileName.empty() || title.empty() || fileName.front() != title.front()) return false;
  std::size_t next = 0;
  for (char c : title) {
    if (next < fileName.size() && isFileNameCharacter(c, true) && c == fileName[next]) ++next;
  }
  return next == fileName.size();
}

// The issue-10 naming rule: a title of one word of up to eight characters is its own file
// name; any other title gives its first word, its first eight letters or a contraction.
bool followsIssue10Naming(const std::string& title, const std::string& fileName) {
  const std::vector<std::string> words = wordsOf(title);
  if (words.size() == 1 && title.size() <= 8) return fileName == title;
  if (!words.empty() && fileName == words.front()) return true;
  return isContraction(fileName, title);
}

TEST(Issue10ContentsTest, FileNamesDeriveFromTheirTitles) {
  for (const ContentsEntry& entry : issue10Contents()) {
    EXPECT_TRUE(followsIssue10Naming(entry.title, entry.fileName))
        << "\"" << entry.fileName << "\" for \"" << entry.title << "\"";
  }
}

TEST(Issue10ContentsTest, NamingRuleTellsFittingNamesFromOthers) {
  struct Case {
    const char* title;
    const char* fileName;
    bool fits;
  };
  const Case cases[] = {
      {"MODEM", "MODEM", true},            // one short word: the title itself
      {"MODEM", "MODE", false},            // ... and nothing else
      {"FANTASCIENZA", "FANTASCI", true},  // a long word: its first eight letters
      {"L'ISOLA DI SALE", "L'ISOLA", true},
      {"SUL LAGO GHIACCIATO", "SULLAGO", true},
      {"SUL LAGO GHIACCIATO", "LAGO", false},  // not from the title's start
      {"IL BAR DI ROSETTA", "ILRAB", false},   // letters out of order
      {"I MULINI. PUNTATA 3", "IMULINI3", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(followsIssue10Naming(c.title, c.fileName), c.fits)
        << "\"" << c.fileName << "\" for \"" << c.title << "\"";
  }
}

}  // namespace
}  // namespace brugnafo
