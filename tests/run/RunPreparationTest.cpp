// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/RunPreparation.h"

#include "tests/support/FakeOutput.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace sonmira::run {
namespace {

// One refusal case: setUp spoils the default state or makes the fake output refuse, and the row
// gives the cause, the exact message and the entries the fake output must have logged.
struct Row {
    const char* name;
    std::function<void(setup::TestState&, testing::FakeOutput&)> setUp;
    Refusal::Cause cause;
    const char* message;
    std::vector<std::string> outputLog; // what was asked of the output
};

class RunPreparationTest : public ::testing::TestWithParam<Row> {};

// The refusal comes from the first check that fails; the output is asked only when the set-up
// itself is fine.
TEST_P(RunPreparationTest, RefusesWithTheFirstReason) {
    const Row& row = GetParam();
    setup::TestState test;
    // Every row starts from this one pair, so only what the row's setUp changes afterwards decides
    // the refusal.
    test.Pairs = {{0, "a.wav", "b.wav"}};
    testing::FakeOutput output;
    row.setUp(test, output);
    const std::variant<RunPlan, Refusal> prepared = prepareRun(test, output);
    ASSERT_TRUE(std::holds_alternative<Refusal>(prepared));
    const Refusal& refusal = std::get<Refusal>(prepared);
    EXPECT_EQ(refusal.cause, row.cause);
    EXPECT_EQ(refusal.message, row.message);
    // An empty expected log, as in the first three rows, means prepareRun refused before it asked
    // the output anything.
    EXPECT_EQ(output.log(), row.outputLog);
}

// Each row keeps the faults of the rows below it, so the message proves the order of the checks:
// the first row has a TAB in the subject, a bad seed and a refusing output, and only the subject
// is reported.
const Row kRows[] = {
    {"UnsafeSubjectBeforeAll",
     [](setup::TestState& t, testing::FakeOutput& o) {
         t.Subject = "Anna\tB";
         t.Seed = "12a";
         o.refuse("Cannot start the test: muted");
     },
     Refusal::Cause::Setup,
     "Cannot start the test: the subject name holds a TAB (character 9), which would break the "
     "lines of the results file",
     {}},
    {"SeedBeforeTheOutput",
     [](setup::TestState& t, testing::FakeOutput& o) {
         t.Seed = "12a";
         o.refuse("Cannot start the test: muted");
     },
     Refusal::Cause::Setup,
     "Cannot start the test: seed=12a under [Test] is not a decimal number from 0 to "
     "18446744073709551615, \"subject\" or \"clock\"",
     {}},
    {"OutputSectionBeforeTheOutput",
     [](setup::TestState& t, testing::FakeOutput&) { t.OutputProblem = "volume=lots"; },
     Refusal::Cause::Setup,
     "Cannot start the test: volume=lots",
     {}},
    {"OutputAsTheControlRefusesIt",
     [](setup::TestState& t, testing::FakeOutput& o) {
         // The fake output's refusal text is expected back unchanged as the message, with
         // Cause::Output, and its log shows the single check it was asked for.
         t.Output = {"othersink", 50, {}};
         o.refuse("Cannot start the test: the output \"othersink\" is at 55 %");
     },
     Refusal::Cause::Output,
     "Cannot start the test: the output \"othersink\" is at 55 %",
     {"checked before the run"}},
};

// Each instance is named after its row, so a failure reports the case by name.
INSTANTIATE_TEST_SUITE_P(Rows, RunPreparationTest, ::testing::ValuesIn(kRows),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(RunPreparation, PlanCarriesTheTrialOrderAndTheOutputWasChecked) {
    setup::TestState test;
    test.Pairs = {{0, "a.wav", "b.wav"}};
    test.Seed = "42";
    test.Order = "nodoublets";
    test.Output = {"othersink", 50, 70.0};
    testing::FakeOutput output;
    const std::variant<RunPlan, Refusal> prepared = prepareRun(test, output);
    ASSERT_TRUE(std::holds_alternative<RunPlan>(prepared));
    const setup::TrialOrderSettings& drawing = std::get<RunPlan>(prepared).drawing;
    // The text seed "42" must arrive parsed as a number source holding 42, and "nodoublets" as the
    // NoDoublets order.
    EXPECT_EQ(drawing.seed.source, setup::SeedSetting::Source::Number);
    EXPECT_EQ(drawing.seed.number, 42u);
    EXPECT_EQ(drawing.order, setup::TrialOrder::NoDoublets);
    // checked() equal to test.Output shows that the configured output itself, not a default, was
    // handed to the check.
    EXPECT_EQ(output.checked(), test.Output);
}

} // namespace
} // namespace sonmira::run
