// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/ProfileEditor.h"
#include "setup/ProfileFile.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace sonmira::setup {
namespace {

using namespace std::string_literals;

// UTF-16 of an ASCII text, with its byte-order mark.
std::string utf16(const std::string& text, bool bigEndian) {
    // The byte-order mark matches the byte order chosen.
    std::string bytes = bigEndian ? "\xFE\xFF"s : "\xFF\xFE"s;
    // Each character becomes one 16-bit unit with a zero high byte. This is right only for ASCII
    // text.
    for (char c : text)
        bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return bytes;
}

// One file read and edited: what the reader gives for [Output] level= before the edit, and
// the whole file after setting it to 71.5, which the reader must then give.
struct Row {
    const char* name;
    std::string before;
    // An empty optional means the reader finds no such key before the edit.
    std::optional<std::string> read;
    std::string after;
};

class ReadAndEdit : public ::testing::TestWithParam<Row> {};

TEST_P(ReadAndEdit, ReadsTheKeyAndChangesOnlyItsValue) {
    const Row& row = GetParam();
    // The editor must agree with ProfileFile on which line holds the key.
    EXPECT_EQ(ProfileFile::parse(row.before).view("Output", "level"), row.read);
    ProfileEditor editor(row.before);
    editor.set("Output", "level", "71.5");
    // The whole file is compared byte for byte, so any change outside the value shows up.
    EXPECT_EQ(editor.bytes(), row.after);
    // Reading the result back proves the edit took effect.
    EXPECT_EQ(ProfileFile::parse(editor.bytes()).view("Output", "level"), "71.5");
}

// A new line takes the file's own line end ("\r\n", "\r" or "\n") and supplies the missing end of
// the last line first. A replaced value keeps the quotes and blanks around it, and keeps whatever
// followed a NUL. A missing section is appended with "\n". A new key goes after the last key of
// the first matching section, before blank lines. With duplicates, the first key of the first
// section is edited. Comment lines are never keys. Byte-order marks and 8-bit bytes are kept. An
// unmatched quote is part of the value, so it is replaced whole.
INSTANTIATE_TEST_SUITE_P(
    Rows, ReadAndEdit,
    ::testing::Values(
        Row{"LfReplaced", "[Output]\nlevel=70\n", "70", "[Output]\nlevel=71.5\n"},
        Row{"CrLfAdded", "[Output]\r\ndevice=x\r\n", std::nullopt,
            "[Output]\r\ndevice=x\r\nlevel=71.5\r\n"},
        Row{"CrOnlyAdded", "[Output]\rdevice=x\r[Test]\risi=5\r", std::nullopt,
            "[Output]\rdevice=x\rlevel=71.5\r[Test]\risi=5\r"},
        Row{"CrOnlyReplaced", "[Output]\rlevel=70\risi=5", "70", "[Output]\rlevel=71.5\risi=5"},
        Row{"NoFinalLineEndAdded", "[Output]\r\ndevice=x", std::nullopt,
            "[Output]\r\ndevice=x\r\nlevel=71.5\r\n"},
        Row{"NoFinalLineEndReplaced", "[Output]\nlevel=70", "70", "[Output]\nlevel=71.5"},
        Row{"EmptyValueWithoutFinalLineEnd", "[Output]\nlevel=", "", "[Output]\nlevel=71.5"},
        Row{"SectionAddedAtTheEnd", "[Test]\nisi=5", std::nullopt,
            "[Test]\nisi=5\n[Output]\nlevel=71.5\n"},
        Row{"EmptyFile", "", std::nullopt, "[Output]\nlevel=71.5\n"},
        Row{"Utf8MarkKept", "\xEF\xBB\xBF[Output]\r\nlevel=70\r\n", "70",
            "\xEF\xBB\xBF[Output]\r\nlevel=71.5\r\n"},
        Row{"Utf8MarkOnly", "\xEF\xBB\xBF", std::nullopt, "\xEF\xBB\xBF[Output]\nlevel=71.5\n"},
        Row{"EightBitBytesKept", "[Output]\n; r\xE9glage\nlevel=70 dB \xB1\n", "70 dB \xB1",
            "[Output]\n; r\xE9glage\nlevel=71.5\n"},
        Row{"Utf16LeReplaced", utf16("[Output]\r\nlevel=70\r\n", false), "70",
            utf16("[Output]\r\nlevel=71.5\r\n", false)},
        Row{"Utf16BeAdded", utf16("[Output]\r\ndevice=x", true), std::nullopt,
            utf16("[Output]\r\ndevice=x\r\nlevel=71.5\r\n", true)},
        Row{"Utf16LeNonAsciiKept",
            "\xFF\xFE[\0O\0u\0t\0p\0u\0t\0]\0\n\0;\0\xE9\0\x3C\xD8\xB5\xDF\n\0l\0e\0v\0e\0l\0=\0"
            "7\0"s,
            "7",
            "\xFF\xFE[\0O\0u\0t\0p\0u\0t\0]\0\n\0;\0\xE9\0\x3C\xD8\xB5\xDF\n\0l\0e\0v\0e\0l\0=\0"
            "7\0001\0.\0005\0"s},
        Row{"Utf16SecondMarkSkipped", "\xFF\xFE"s + utf16("[Output]\nlevel=70\n", false), "70",
            "\xFF\xFE"s + utf16("[Output]\nlevel=71.5\n", false)},
        Row{"DuplicateSectionsFirstKeyWins",
            "[Output]\ndevice=x\n[Test]\n[output]\nlevel=1\nLEVEL=2\n", "1",
            "[Output]\ndevice=x\n[Test]\n[output]\nlevel=71.5\nLEVEL=2\n"},
        Row{"DuplicateSectionsAddedToTheFirst", "[Output]\ndevice=x\n\n[Test]\n[Output]\n",
            std::nullopt, "[Output]\ndevice=x\nlevel=71.5\n\n[Test]\n[Output]\n"},
        Row{"CommentsAreNoKeys", "[Output]\n;level=60\n  ; level=65\n", std::nullopt,
            "[Output]\n;level=60\n  ; level=65\nlevel=71.5\n"},
        Row{"KeyBeforeAnySectionIsNone", "level=60\n[Output]\n", std::nullopt,
            "level=60\n[Output]\nlevel=71.5\n"},
        Row{"OtherSectionsKeyAlone", "[Test]\nlevel=60\n[Output]\n", std::nullopt,
            "[Test]\nlevel=60\n[Output]\nlevel=71.5\n"},
        Row{"NameBlanksAndQuotesKept", "[ output ]\n  Level\t= \"70\" \t\n", "70",
            "[ output ]\n  Level\t= \"71.5\" \t\n"},
        Row{"SingleQuotesKept", "[Output]\nlevel='70'\n", "70", "[Output]\nlevel='71.5'\n"},
        Row{"UnmatchedQuoteIsPartOfTheValue", "[Output]\nlevel=\"70\n", "\"70",
            "[Output]\nlevel=71.5\n"},
        Row{"AfterANulKept", "[Output]\nlevel=70\0junk\n"s, "70", "[Output]\nlevel=71.5\0junk\n"s},
        Row{"UnreadableValueReplaced", "[Output]\nlevel=+-71.5\n", "+-71.5",
            "[Output]\nlevel=71.5\n"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ProfileEditor, UnevenUtf16IsRefused) {
    // An odd byte count in UTF-16 throws when the editor is constructed. The reader, by contrast,
    // drops an odd last byte.
    EXPECT_THROW(ProfileEditor(utf16("[Output]\n", false) + "x"), ProfileEditError);
    EXPECT_THROW(ProfileEditor(utf16("[Output]\n", true) + "x"), ProfileEditError);
}

TEST(ProfileEditor, ValueThatWouldNotReadBackIsRefusedAndNothingChanges) {
    struct Case {
        const char* name;
        std::string before;
        std::string value;
    };
    // A line break would start new lines, and a NUL would end the value early. A trailing blank
    // would be dropped by the reader, and an over-long value would be cut. A byte that is not
    // UTF-8 cannot be written into a UTF-16 file.
    const Case cases[] = {
        {"LineBreak", "[Output]\nlevel=70\n", "71\n[Test]"},
        {"Nul", "[Output]\n", "71\0x"s},
        {"BlankAtTheEnd", "[Output]\nlevel=70\n", "71 "},
        {"TooLong", "[Output]\n", std::string(ProfileFile::kMaxValueLength + 1, '7')},
        {"NotUtf8InUtf16", utf16("[Output]\n", false), "\xE9"},
    };
    for (const Case& c : cases) {
        ProfileEditor editor(c.before);
        EXPECT_THROW(editor.set("Output", "level", c.value), ProfileEditError) << c.name;
        // A refused set must leave the bytes exactly as they were before.
        EXPECT_EQ(editor.bytes(), c.before) << c.name;
    }
}

TEST(ProfileEditor, NonAsciiValueIsWrittenInTheFilesEncoding) {
    ProfileEditor editor(utf16("[Output]\n", true));
    // The value is given in UTF-8 and written as UTF-16BE. Reading it back must give the same
    // UTF-8 bytes.
    editor.set("Output", "device", "Kopfh\xC3\xB6rer \xF0\x9F\x8E\xA7");
    EXPECT_EQ(ProfileFile::parse(editor.bytes()).view("Output", "device"),
              "Kopfh\xC3\xB6rer \xF0\x9F\x8E\xA7");
}

} // namespace
} // namespace sonmira::setup
