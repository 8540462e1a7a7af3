// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/faults/RunSteps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>

namespace sonmira::faults {
namespace {

// Three pairs of short sounds, run twice: killing after four answers crosses a repetition.
ExperimentPlan shortExperiment(int rate) {
    // The rate comes from the sound server's setting, so the sounds are made at the rate the
    // server plays.
    ExperimentPlan plan;
    plan.rate = rate;
    plan.isi = 100;
    plan.feedback = 1;
    plan.repeats = 2;
    plan.pairs = {{"a.wav", "a.wav"}, {"a.wav", "b.wav"}, {"c.wav", "c.wav"}};
    // Seeds 1, 2 and 3 give each of the three sounds a different noise burst.
    for (std::uint32_t seed = 1; const char* name : {"a.wav", "b.wav", "c.wav"})
        plan.sounds[name] = noiseBurst(rate, 150, seed++);
    return plan;
}

// Trials alternate answers: 0 Same, 1 Different, 2 Same.
Answer answerFor(std::size_t trial) {
    return trial % 2 == 0 ? Answer::Same : Answer::Different;
}

class KilledDuringRun : public ::testing::TestWithParam<std::size_t> {};

// Each record is written and flushed to disk before its feedback shows, so a crash at any
// later moment keeps it, and no record is ever half on disk.
TEST_P(KilledDuringRun, LeavesExactlyTheAnsweredRecordsWhole) {
    // Both variables must be set, or the test is skipped.
    const char* rate = std::getenv("SONMIRA_SOUND_SERVER_RATE");
    if (std::getenv("SONMIRA_SOUND_SERVER") == nullptr || rate == nullptr)
        GTEST_SKIP() << "needs the private sound server: run through ctest";
    const std::size_t answered = GetParam();
    FaultScene scene;
    const ExperimentPlan plan = shortExperiment(std::atoi(rate));
    const std::string parameterFile = writeExperiment(scene.folder.path(), plan);
    const std::string resultsFile = scene.folder / "experiment/results.dat";

    SonmiraProgram program(scene.desktop, scene.programOptions());
    program.loadParameters(parameterFile);
    // A bare name places the results next to the parameter file, in the experiment folder.
    program.setResultsFile("results.dat");
    program.runTest();
    program.clickStartTest();
    waitForHeader(program, resultsFile);
    for (std::size_t trial = 0; trial < answered; ++trial)
        answerTrial(program, resultsFile, answerFor(trial));
    // The program must still be running, so that it is the kill, and not a normal exit, that ends
    // the run.
    ASSERT_TRUE(program.running()) << scene.programLog();
    program.kill();

    const ResultsContent results = readResults(resultsFile);
    EXPECT_TRUE(results.endsWithLineEnd);
    EXPECT_EQ(results.bareLineFeeds, 0u);
    EXPECT_EQ(results.headerLines.size(), 3u);
    // Exactly one record for each answer given; with 0 answers only the three header lines remain.
    ASSERT_EQ(results.records.size(), answered);
    for (std::size_t trial = 0; trial < answered; ++trial) {
        const std::vector<std::string>& fields = results.records[trial];
        ASSERT_EQ(fields.size(), 6u) << "record " << trial;
        // Field 0 is the trial's index and field 1 an index into plan.pairs, whose two names must
        // be fields 3 and 4; field 5 is "0" for Same and "1" for Different.
        EXPECT_EQ(fields[0], std::to_string(trial));
        const auto pair = static_cast<std::size_t>(std::stoi(fields[1]));
        ASSERT_LT(pair, plan.pairs.size()) << "record " << trial;
        EXPECT_EQ(fields[3], plan.pairs[pair].first) << "record " << trial;
        EXPECT_EQ(fields[4], plan.pairs[pair].second) << "record " << trial;
        EXPECT_EQ(fields[5], answerFor(trial) == Answer::Same ? "0" : "1") << "record " << trial;
    }
}

// With three pairs per repetition, 4 answers reach into the second repetition, while 0 and 1 stay
// within the first.
INSTANTIATE_TEST_SUITE_P(AfterAnswers, KilledDuringRun, ::testing::Values(0u, 1u, 4u),
                         [](const ::testing::TestParamInfo<std::size_t>& row) {
                             return std::to_string(row.param);
                         });

} // namespace
} // namespace sonmira::faults
