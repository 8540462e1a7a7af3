// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/OutputControl.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonmira::setup {

// One pair of the parameter file, as listed there.
struct Pdata {
    std::int32_t Index = 0; // position in the file's list, from 0
    std::string Stim1;      // file names exactly as written in the file
    std::string Stim2;

    bool operator==(const Pdata&) const = default;
};

// The subject's session around the trials: the texts shown before, between and after them,
// a practice block, and where the test window opens. The defaults add nothing to a run.
inline constexpr std::string_view kDefaultBreakText =
    "Take a short break. Click Continue when you are ready.";

struct PracticeBlock {
    std::vector<Pdata> Pairs; // empty: no practice
    std::int32_t Repeats = 1;
    std::int32_t Feedback = 1;

    bool operator==(const PracticeBlock&) const = default;
};

struct WindowPlacement {
    std::string Screen; // a name as the window system gives it, or a number from 1; empty: none
    bool FullScreen = false;
    double Scale = 1.0;

    bool operator==(const WindowPlacement&) const = default;
};

struct SessionSettings {
    std::string Instructions;    // the file's name as written; empty: none
    std::int32_t BreakEvery = 0; // 0: no breaks
    std::string BreakText{kDefaultBreakText};
    std::optional<std::string> EndText; // none: the window closes by itself
    bool Progress = false;
    PracticeBlock Practice;
    WindowPlacement Window;

    bool operator==(const SessionSettings&) const = default;
};

// The test parameters and pair table read from a parameter file.
struct TestParameters {
    // The pair count the file gave, once accepted. loadParameters makes the table this size;
    // whatever goes through the pairs goes by the table itself.
    std::int32_t NStimuli = 0;
    std::int32_t Isi = 0;
    std::int32_t Feedback = 0;
    std::int32_t Repeats = 0;
    std::vector<Pdata> Pairs;
    // The seed and order values as written, empty when absent; read when a run starts.
    std::string Seed{};
    std::string Order{};
    // The timing log's name as written in [Log]; empty: no log.
    std::string LogFileName{};
    SessionSettings Session{};
    // A value of [Session], [Practice] or [Window] that could not be read: START TEST refuses
    // until the file is fixed.
    std::optional<std::string> SessionProblem{};

    bool operator==(const TestParameters&) const = default;
};

// Everything a test run reads of the setup window: parameters, pairs and the two names
// typed by the experimenter. Strings are bytes in the locale's encoding, used as typed.
struct TestState : TestParameters {
    std::string ParamFileName;
    std::string Subject = "SubjectName";
    std::string ResultsFileName = "Out.dat";
    // The output section of the parameter file.
    media::OutputSettings Output;
    // A value of the output section that could not be read: no sound is played until the
    // file is fixed, so none goes to an output or at a level the experiment did not ask for.
    std::optional<std::string> OutputProblem;
};

} // namespace sonmira::setup
