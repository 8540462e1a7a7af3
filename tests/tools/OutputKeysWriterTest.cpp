// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/calibrate/OutputKeysWriter.h"

#include "setup/ProfileFile.h"

#include <gtest/gtest.h>

#include <string>

namespace sonmira::calibrate {
namespace {

using namespace std::string_literals;

// Device, volume and level, in that order, as the expected files show them written.
const OutputKeyValues kValues{"othersink", "42", "71.5"};

struct Row {
    const char* name;
    std::string before;
    std::string after;
};

class WithOutputKeys : public ::testing::TestWithParam<Row> {};

// The whole file is compared byte for byte, so line ends, blanks, quotes, marks and the order of
// keys all count.
TEST_P(WithOutputKeys, ChangesNoOtherByte) {
    EXPECT_EQ(withOutputKeys(GetParam().before, kValues), GetParam().after);
}

// UTF-16 of an ASCII text, with its byte-order mark.
std::string utf16(const std::string& text, bool bigEndian) {
    // The byte-order mark comes first. Each ASCII character then becomes a two-byte unit whose
    // other byte is zero, placed according to the byte order.
    std::string bytes = bigEndian ? "\xFE\xFF"s : "\xFF\xFE"s;
    for (char c : text)
        bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return bytes;
}

// A pairs file with no [Output] section, shared by the rows that add one.
const std::string kPairs = "[nStim]\nnStimuli=1\n[Stimuli]\npair1=a.wav,b.wav\n";

// Section and key names match without regard to case. A value is replaced inside any blanks and
// quotes around it. Missing keys follow the section's last non-blank line, so the blank line
// before [Test] stays after the new keys. Only the first of duplicate keys changes. New lines use
// the file's own line end, and an empty file gets LF. Values the reader cannot use, such as "75%",
// are still replaced.
INSTANTIATE_TEST_SUITE_P(
    Rows, WithOutputKeys,
    ::testing::Values(
        Row{"SectionAddedAtTheEnd", kPairs,
            kPairs + "[Output]\ndevice=othersink\nvolume=42\nlevel=71.5\n"},
        Row{"CrLfFileGetsCrLf", "[nStim]\r\nnStimuli=1\r\n",
            "[nStim]\r\nnStimuli=1\r\n[Output]\r\ndevice=othersink\r\nvolume=42\r\nlevel=71.5\r\n"},
        Row{"LastLineWithoutItsBreak", "[nStim]\r\nnStimuli=1",
            "[nStim]\r\nnStimuli=1\r\n[Output]\r\ndevice=othersink\r\nvolume=42\r\nlevel=71.5\r\n"},
        Row{"ValuesReplacedInPlace",
            "[output]\r\n; calibrated last week\r\nDevice = old  \r\nVOLUME=50\r\nlevel=\"70\" "
            "\r\n[Test]\r\nisi=500\r\n",
            "[output]\r\n; calibrated last week\r\nDevice = othersink  \r\nVOLUME=42\r\n"
            "level=\"71.5\" \r\n[Test]\r\nisi=500\r\n"},
        Row{"MissingKeysAddedAfterTheSectionsLastLine", "[Output]\nvolume=50\n\n[Test]\nisi=500\n",
            "[Output]\nvolume=42\ndevice=othersink\nlevel=71.5\n\n[Test]\nisi=500\n"},
        Row{"OnlyTheFirstOfDuplicateKeys", "[Output]\nlevel=1\nlevel=2\n",
            "[Output]\nlevel=71.5\nlevel=2\ndevice=othersink\nvolume=42\n"},
        Row{"KeysOfOtherSectionsAlone", "[Test]\nvolume=3\n[Output]\n",
            "[Test]\nvolume=3\n[Output]\ndevice=othersink\nvolume=42\nlevel=71.5\n"},
        Row{"Utf8MarkKept", "\xEF\xBB\xBF[Output]\nlevel=1\n",
            "\xEF\xBB\xBF[Output]\nlevel=71.5\ndevice=othersink\nvolume=42\n"},
        Row{"Utf16LittleEndian", utf16("[nStim]\r\nnStimuli=1\r\n", false),
            utf16("[nStim]\r\nnStimuli=1\r\n[Output]\r\ndevice=othersink\r\nvolume=42\r\n"
                  "level=71.5\r\n",
                  false)},
        Row{"Utf16BigEndianValueReplaced", utf16("[Output]\r\nvolume=7\r\n", true),
            utf16("[Output]\r\nvolume=42\r\ndevice=othersink\r\nlevel=71.5\r\n", true)},
        Row{"EmptyFile", "", "[Output]\ndevice=othersink\nvolume=42\nlevel=71.5\n"},
        Row{"EmptyLastKeyWithoutItsBreak",
            "[Output]\ndevice=", "[Output]\ndevice=othersink\nvolume=42\nlevel=71.5\n"},
        Row{"SpellingBlanksAndQuotesKept",
            "[Output]\r\n Volume = 80 \r\nDEVICE=\"testsink\"\r\nLevel = '70'\t\r\n",
            "[Output]\r\n Volume = 42 \r\nDEVICE=\"othersink\"\r\nLevel = '71.5'\t\r\n"},
        Row{"UnreadableValuesReplaced", "[Output]\nvolume=75%\nlevel=+-71.5\n",
            "[Output]\nvolume=42\nlevel=71.5\ndevice=othersink\n"}),
    [](const auto& row) { return std::string(row.param.name); });

// Writing into a UTF-16 file must leave it readable by the program's own parser, not only correct
// byte for byte.
TEST(WithOutputKeysReadBack, TheProgramReadsTheValuesWritten) {
    const std::string written = withOutputKeys(utf16("[Output]\r\nlevel=1\r\n", false), kValues);
    const setup::ProfileFile file = setup::ProfileFile::parse(written);
    EXPECT_EQ(file.view("Output", "device"), "othersink");
    EXPECT_EQ(file.view("Output", "volume"), "42");
    EXPECT_EQ(file.view("Output", "level"), "71.5");
}

// An empty volume leaves the existing volume=50 untouched, while device and level are still
// written after it.
TEST(WithOutputKeysReadBack, NoVolumeLeavesTheVolumeKeyAlone) {
    EXPECT_EQ(withOutputKeys("[Output]\nvolume=50\n", {"alsa:hw:1,0", "", "80"}),
              "[Output]\nvolume=50\ndevice=alsa:hw:1,0\nlevel=80\n");
}

} // namespace
} // namespace sonmira::calibrate
