// SPDX-License-Identifier: GPL-3.0-or-later
// Runs one trial of a test with a timing log on the fake media, so that a test can see what
// another user gets.
//   badinput_run_with_log PARAMETER_FILE RESULTS_FILE LOG_FILE
// Exit status: 0 when the run went through, 1 with the refusal's message on stdout, 2 for
// anything else.
#include "run/ResultsFile.h"
#include "run/TimingLog.h"
#include "run/TrialLoop.h"
#include "tests/run/ScriptedWindow.h"
#include "tests/support/FakeMedia.h"
#include "tests/support/FakeOutput.h"

#include <cstdio>
#include <exception>

using namespace sonmira;

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s PARAMETER_FILE RESULTS_FILE LOG_FILE\n", argv[0]);
        return 2;
    }
    setup::TestState test;
    test.ParamFileName = argv[1];
    test.ResultsFileName = argv[2];
    test.LogFileName = argv[3];
    test.Pairs = {{0, "a.wav", "b.wav"}};
    test.NStimuli = 1;
    test.Repeats = 1;
    testing::FakeMedia media;
    testing::FakeOutput output;
    run::RandomSource random;
    run::AnswerState answer;
    run::ScriptedWindow window(answer);
    window.answersWhenWaiting.push_back([&answer] { answer.Response = 0; });
    try {
        run::TrialLoop(test, media, media, output, random, answer, window).run();
    } catch (const run::TimingLogOpenError& error) {
        std::fputs(error.what(), stdout);
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
    return 0;
}
