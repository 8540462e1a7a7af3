// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/verify/VolumeCheck.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sonmira::verify {
namespace {

// A volume of `percent` on every channel, as the server's cubic volumes scale samples.
ServerVolume volume(const std::string& whose, int percent, bool asSetUp, bool muted = false) {
    // The factor is (percent/100)³: 70 → 0.343, 14 → 0.002744, 50 → 0.125. A muted volume never
    // counts as set up, whatever asSetUp says.
    return {whose, std::to_string(percent) + " %", std::pow(percent / 100.0, 3.0), muted,
            asSetUp && !muted};
}

// Two trials whose four sounds all arrived as `arrival`, by `factor` when scaled.
std::vector<HeardTrial> arrived(Arrival arrival, double factor = 1.0) {
    // Both returned trials are copies of the one built here, so all four sounds share the arrival
    // and factor.
    HeardTrial trial;
    trial.first.arrival = trial.second.arrival = arrival;
    trial.first.factor = trial.second.factor = factor;
    return {trial, trial};
}

std::vector<std::string> whoseUnseen(const std::vector<HeardTrial>& trials,
                                     const std::vector<ServerVolume>& volumes) {
    // Only the names are kept, so each case compares a plain list of whose volumes went unseen.
    std::vector<std::string> names;
    for (const ServerVolume& unseen : unseenVolumes(trials, volumes))
        names.push_back(unseen.whose);
    return names;
}

struct VolumeCase {
    const char* name;
    std::vector<HeardTrial> trials;
    std::vector<ServerVolume> volumes;
    std::vector<std::string> unseen;
};

class UnseenVolumes : public ::testing::TestWithParam<VolumeCase> {};

TEST_P(UnseenVolumes, AreTheOnesNotAsSetUpThatTheSoundsDidNotPass) {
    EXPECT_EQ(whoseUnseen(GetParam().trials, GetParam().volumes), GetParam().unseen);
}

// The program's stream at 100 % and as set up; it is never expected among the unseen.
const ServerVolume kFullStream = volume("stream", 100, true);

// Unchanged sounds under an output not as set up leave it unseen. A factor of 0.343 matches 70³
// and 0.002744 matches 14³, so those outputs show. In StreamShownOutputNot, 0.125 matches the
// stream's 50 % but not the output's 70 %. Missing sounds, or the factor 0.2 that no volume gives,
// list nothing.
INSTANTIATE_TEST_SUITE_P(
    Servers, UnseenVolumes,
    ::testing::Values(
        // PipeWire records the output before its volume and mute.
        VolumeCase{"OutputTurnedDownRecordedBeforeItsVolume",
                   arrived(Arrival::Unchanged),
                   {volume("output", 70, false), kFullStream},
                   {"output"}},
        VolumeCase{"OutputMutedRecordedBeforeItsMute",
                   arrived(Arrival::Unchanged),
                   {volume("output", 100, false, true), kFullStream},
                   {"output"}},
        // PulseAudio records after it: the sounds show the volume.
        VolumeCase{"OutputTurnedDownRecordedAfterItsVolume",
                   arrived(Arrival::Scaled, 0.343),
                   {volume("output", 70, false), kFullStream},
                   {}},
        VolumeCase{"LowOutputVolumeRecordedAfterIt",
                   arrived(Arrival::Scaled, 0.002744),
                   {volume("output", 14, false), kFullStream},
                   {}},
        VolumeCase{"OutputAtTheVolumeTheFileGives",
                   arrived(Arrival::Unchanged),
                   {volume("output", 70, true), kFullStream},
                   {}},
        // The stream's volume shows, the output's does not.
        VolumeCase{"StreamShownOutputNot",
                   arrived(Arrival::Scaled, 0.125),
                   {volume("output", 70, false), volume("stream", 50, false)},
                   {"output"}},
        VolumeCase{"EverythingAtFullVolume",
                   arrived(Arrival::Unchanged),
                   {volume("output", 100, true), kFullStream},
                   {}},
        // Nothing to tell from: no sound found, or found by a factor no volume gives.
        VolumeCase{"NoSoundFound",
                   arrived(Arrival::Missing),
                   {volume("output", 70, false), kFullStream},
                   {}},
        VolumeCase{"FactorNoVolumeGives",
                   arrived(Arrival::Scaled, 0.2),
                   {volume("output", 70, false), kFullStream},
                   {}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(MutedSounds, MissingSoundsAreNamedMutedOnlyWhenAVolumeWasMuted) {
    std::vector<HeardTrial> trials = arrived(Arrival::Missing);
    // A volume that is not muted leaves missing sounds missing.
    nameMutedSounds(trials, {volume("output", 100, true)});
    EXPECT_EQ(trials[0].first.arrival, Arrival::Missing);
    trials[1].second.arrival = Arrival::Unchanged;
    // With a muted volume, each missing sound becomes muted, while the one set to unchanged stays
    // so.
    nameMutedSounds(trials, {volume("output", 100, false, true)});
    EXPECT_EQ(trials[0].first.arrival, Arrival::Muted);
    EXPECT_EQ(trials[1].first.arrival, Arrival::Muted);
    EXPECT_EQ(trials[1].second.arrival, Arrival::Unchanged);
    EXPECT_STREQ(describe(Arrival::Muted), "muted");
}

TEST(UnseenVolumeLine, NamesTheVolumeInPercentAndDecibels) {
    // -9.29 dB is 20·log10(0.343). The muted line gives no decibels and says nothing is heard.
    EXPECT_EQ(unseenVolumeLine(volume("the output testsink", 70, false)),
              "the output testsink is at 70 % (-9.29 dB), which the recording could not show "
              "(the sound server records before that volume): the subject hears every sound at "
              "-9.29 dB");
    EXPECT_EQ(unseenVolumeLine(volume("the output testsink", 100, false, true)),
              "the output testsink is muted, which the recording could not show (the sound "
              "server records before the mute): the subject hears nothing");
}

} // namespace
} // namespace sonmira::verify
