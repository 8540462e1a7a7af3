// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/Player.h"
#include "media/decoder/SoundFile.h"
#include "tests/badinput/BrokenSounds.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <sys/resource.h>
#include <variant>

namespace sonmira::badinput {
namespace {

using media::PlayError;
using media::SoundFile;

class BrokenSoundDecoding : public ::testing::TestWithParam<SoundCase> {
protected:
    testing::TempFolder m_folder;
};

// The decoder alone, so that each row's message is checked without a sound server.
TEST_P(BrokenSoundDecoding, GivesTheRowsOutcome) {
    const SoundCase& row = GetParam();
    const std::string path = row.make(m_folder);
    if (row.unprivileged) {
        const auto child = testing::runUnprivileged({SONMIRA_PLAY_ONE, "decode", path});
        if (!child)
            GTEST_SKIP() << "running as root without the right to become nobody (65534)";
        EXPECT_EQ(child->exitCode, 1);
        EXPECT_EQ(child->output, expectedMessage(row, path));
        return;
    }
    if (row.refusedByOutput) {
        EXPECT_NO_THROW(SoundFile::read(path));
        return;
    }
    if (!row.reason.empty()) {
        try {
            SoundFile::read(path);
            ADD_FAILURE() << "decoded " << path;
        } catch (const PlayError& error) {
            EXPECT_EQ(error.what(), expectedMessage(row, path));
            EXPECT_EQ(error.file(), path);
            EXPECT_EQ(error.reason(), row.reason);
        }
        return;
    }
    const SoundFile sound = SoundFile::read(path);
    EXPECT_EQ(sound.rate(), kRate);
    EXPECT_EQ(sound.channels(), 1);
    const auto* samples = std::get_if<std::vector<std::int16_t>>(&sound.samples());
    ASSERT_NE(samples, nullptr);
    EXPECT_EQ(*samples, row.plays);
}

INSTANTIATE_TEST_SUITE_P(Files, BrokenSoundDecoding, ::testing::ValuesIn(soundCases()),
                         [](const ::testing::TestParamInfo<SoundCase>& row) {
                             return row.param.name;
                         });

// Damaged files with many channels, found by fuzzing: reading them in chunks of a fixed
// frame count made libsndfile zero-fill megabytes past their end, for over a minute in one
// case. Decoded in a child, whose peak memory is the decode's own.
class ManyChannelDecoding : public ::testing::TestWithParam<const char*> {};

TEST_P(ManyChannelDecoding, TakesLittleMemory) {
    const std::string path = std::string(SONMIRA_BROKEN_SOUNDS) + "/" + GetParam();
    const std::optional<long> growthKiB = testing::runInForkedChild<long>([&path] {
        rusage before{};
        ::getrusage(RUSAGE_SELF, &before);
        try {
            SoundFile::read(path);
        } catch (const PlayError&) {
            return 0L;
        }
        rusage after{};
        ::getrusage(RUSAGE_SELF, &after);
        return after.ru_maxrss - before.ru_maxrss;
    });
    ASSERT_TRUE(growthKiB) << "decoding " << path << " did not come back";
#ifdef SONMIRA_SANITIZED
    constexpr long kMostKiB = 64 * 1024;
#else
    constexpr long kMostKiB = 32 * 1024;
#endif
    EXPECT_LE(*growthKiB, kMostKiB) << path;
}

INSTANTIATE_TEST_SUITE_P(Files, ManyChannelDecoding,
                         ::testing::Values("damaged-many-channel-dwvw.aifc", "many-channels.wav"));

} // namespace
} // namespace sonmira::badinput
