// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/RecordSafeNames.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace sonmira::setup;

namespace {

TEST(RecordSafeNamesTest, ControlCharactersBreakARecordAndNothingElseDoes) {
    using namespace std::string_literals;
    struct Row {
        const char* name;
        std::string text;
        std::optional<char> found;
    };
    // Only bytes below 32 and byte 127 break a record. Bytes of 128 and above, blanks and
    // punctuation do not. When there are several, the first one is reported, so "\r\n" gives '\r'.
    const Row rows[] = {
        {"plain", "tone1000.wav", std::nullopt},
        {"blanksAndPunctuation", " a b,c;d=e.wav ", std::nullopt},
        {"latin1Bytes", "\xE9t\xE9.wav", std::nullopt},
        {"utf8", "Kl\xC3\xA4nge/\xF0\x9F\x8E\xB5.wav", std::nullopt},
        {"tab", "Anna\tBerg", '\t'},
        {"lineFeed", "Anna\n", '\n'},
        {"carriageReturnFirst", "a\r\nb", '\r'},
        {"escape", "a\x1B.wav", '\x1B'},
        {"nul", "a\0b"s, '\0'},
        {"delete", "a\x7F", '\x7F'},
        {"empty", "", std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(recordBreakingCharacter(row.text), row.found) << row.name;
}

TEST(RecordSafeNamesTest, NamesTheFieldAndTheCharacter) {
    const std::vector<Pdata> pairs{
        {0, "a.wav", "b.wav"}, {1, "a\t.wav", "b.wav"}, {2, "a.wav", "b\x1B.wav"}};
    // One entry is made per unsafe name. Pair 0 is clean and is left out, while pair 1 and pair 2
    // each give one entry.
    const std::vector<UnsafeName> unsafe = unsafePairNames(pairs);
    ASSERT_EQ(unsafe.size(), 2u);
    // The message shows the index as stored ("pair 1") next to the key it came from. The key
    // number is one higher, so index 1 reads from pair2. TAB is named on its own.
    EXPECT_EQ(unsafeNameText(unsafe[0]), "the first name of pair 1 (key pair2) holds a TAB "
                                         "(character 9), which would break the lines of the "
                                         "results file");
    // Character 27 has no name of its own here, so it is reported as a generic control character.
    EXPECT_EQ(unsafeNameText(unsafe[1]), "the second name of pair 2 (key pair3) holds a control "
                                         "character (character 27), which would break the lines "
                                         "of the results file");
    // CR comes before LF in this name, so CR is the character reported.
    EXPECT_EQ(unsafeNameText(*unsafeSubject("Anna\r\n")),
              "the subject name holds a carriage return (CR, character 13), which would break "
              "the lines of the results file");
    EXPECT_EQ(unsafeNameText(*unsafeSubject("\nAnna")),
              "the subject name holds a line feed (LF, character 10), which would break the "
              "lines of the results file");
    // A subject with only plain characters yields an empty optional.
    EXPECT_FALSE(unsafeSubject("Anna Berg"));
}

} // namespace
