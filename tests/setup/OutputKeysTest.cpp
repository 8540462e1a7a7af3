// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/OutputKeys.h"
#include "setup/ParameterFile.h"
#include "setup/ProfileFile.h"

#include <gtest/gtest.h>

#include <string>

using namespace sonmira::setup;
using sonmira::media::OtherStreams;
using sonmira::media::OutputSettings;

namespace {

// expected is built in field order: device, volume, level, then others. Empty braces mean the key
// was not given.
struct OutputCase {
    const char* name;
    const char* section; // the text after the pair table
    OutputSettings expected;
    const char* problem; // part of the problem; empty: none
};

class OutputKeysTest : public ::testing::TestWithParam<OutputCase> {};

// Each row's section is appended after a one-pair file. The file is parsed as "exp.ini", the name
// the problem texts quote.
TEST_P(OutputKeysTest, ReadsTheSectionOrNamesTheKey) {
    const OutputCase& row = GetParam();
    const LoadResult loaded = readParameters(
        ProfileFile::parse(std::string("[nStim]\nnStimuli=1\n[Stimuli]\npair1=a.wav,b.wav\n") +
                           row.section),
        "exp.ini");
    // Settings are compared even for rows with a problem. A bad key stays unset while the valid
    // keys beside it are kept.
    EXPECT_EQ(loaded.output.settings, row.expected);
    // The rest of the file reads as without the section.
    ASSERT_EQ(loaded.params.Pairs.size(), 1U);
    // An empty problem means none is expected. The dereference in the message runs only when the
    // expectation fails, that is, when a problem is set.
    if (*row.problem == '\0') {
        EXPECT_FALSE(loaded.problem) << *loaded.problem;
        EXPECT_FALSE(loaded.output.problem);
        return;
    }
    ASSERT_TRUE(loaded.output.problem);
    // The file's overall problem is the output problem itself, not a separate text.
    EXPECT_EQ(loaded.problem, loaded.output.problem);
    EXPECT_NE(loaded.problem->find(row.problem), std::string::npos) << *loaded.problem;
}

// Rows are named after their name field. Between them they show these rules: section and key names
// ignore case; blanks and quotes are trimmed; empty values count as not given; the first of
// duplicate keys counts. The volume must be a whole number from 0 to 1000, the level a finite
// decimal, and others one of refuse, mute or allow.
INSTANTIATE_TEST_SUITE_P(
    Rows, OutputKeysTest,
    ::testing::ValuesIn(std::initializer_list<OutputCase>{
        {"NoSectionIsTheDefaultOutput", "", {}, ""},
        {"AllThreeKeys",
         "[Output]\ndevice=alsa_output.usb-Focusrite.analog-stereo\nvolume=42\nlevel=71.5\n",
         {"alsa_output.usb-Focusrite.analog-stereo", 42, 71.5},
         ""},
        {"CaseBlanksAndQuotesAsEverywhere",
         "[OUTPUT]\n  Device =  \"testsink\"  \nVOLUME= 100 \nLevel=-3\n",
         {"testsink", 100, -3.0},
         ""},
        {"AlsaDeviceKeptAsWritten", "[Output]\ndevice=alsa:hw:1,0\n", {"alsa:hw:1,0", {}, {}}, ""},
        {"EmptyValuesAreNotGiven", "[Output]\ndevice=\nvolume=\nlevel=\n", {}, ""},
        {"FirstOfDuplicateKeysCounts", "[Output]\nvolume=30\nvolume=x\n", {"", 30, {}}, ""},
        {"VolumeWithPercentSign",
         "[Output]\nvolume=50%\n",
         {},
         "\"exp.ini\" gives volume=50% in [Output]; the volume must be whole percent"},
        {"VolumeWithDecimals", "[Output]\nvolume=50.5\n", {}, "volume=50.5"},
        {"VolumeHexadecimalIsNotAVolume", "[Output]\nvolume=0x20\n", {}, "volume=0x20"},
        {"VolumeNegative", "[Output]\nvolume=-1\n", {}, "volume=-1"},
        {"VolumeAboveTheLimit", "[Output]\nvolume=1001\n", {}, "0 to 1000"},
        {"LevelNotANumber",
         "[Output]\nlevel=loud\n",
         {},
         "gives level=loud in [Output]; the level must be a decimal number of dB SPL"},
        {"LevelWithUnit", "[Output]\nlevel=70dB\n", {}, "level=70dB"},
        {"LevelInfinite", "[Output]\nlevel=inf\n", {}, "level=inf"},
        {"LevelPlusThenMinus", "[Output]\nlevel=+-71.5\n", {}, "level=+-71.5"},
        {"BadVolumeKeepsTheOtherKeys",
         "[Output]\ndevice=testsink\nvolume=lots\nlevel=70\n",
         {"testsink", {}, 70.0},
         "volume=lots"},
        {"OthersMute",
         "[Output]\ndevice=testsink\nothers=mute\n",
         {"testsink", {}, {}, OtherStreams::Mute},
         ""},
        {"OthersAnyCase", "[Output]\nOthers= Allow \n", {"", {}, {}, OtherStreams::Allow}, ""},
        {"OthersRefuse", "[Output]\nothers=refuse\n", {"", {}, {}, OtherStreams::Refuse}, ""},
        {"OthersEmptyIsNotGiven", "[Output]\nvolume=20\nothers=\n", {"", 20, {}}, ""},
        {"OthersUnknown",
         "[Output]\ndevice=testsink\nothers=ignore\n",
         {"testsink", {}, {}},
         "\"exp.ini\" gives others=ignore in [Output]; what to do about other programs playing "
         "on the output must be refuse, mute or allow"},
    }),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
