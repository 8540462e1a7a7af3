// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/OutputControl.h"
#include "media/Pause.h"
#include "media/Player.h"
#include "run/RandomSource.h"
#include "run/RunStart.h"
#include "run/TimingLogFormat.h"
#include "run/TrialTable.h"
#include "setup/FeedbackPictures.h"
#include "setup/TestState.h"
#include "setup/TrialOrderSettings.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sonmira::run {

// The subject's answer to the current trial and the experimenter's stop, set by the test
// window's buttons while the loop handles input.
struct AnswerState {
    std::int32_t Response = 0; // -1 none yet, 0 left ("same"), 1 right ("different")
    // When the click that gave Response was made, on the monotonic clock; none when the
    // window cannot tell.
    std::optional<std::chrono::steady_clock::time_point> ResponseMoment;
    bool StopRequested = false;
    // Set by the button shown with a text (instructions, a break, the end), and when it was
    // clicked; none when the window cannot tell.
    bool ContinueRequested = false;
    std::optional<std::chrono::steady_clock::time_point> ContinueMoment;
};

// What the trial loop needs of the test window. Called on the window thread only.
class TrialWindow {
public:
    virtual ~TrialWindow() = default;

    // Handles every window event already waiting (clicks made while sounds played) and
    // returns; never blocks.
    virtual void handlePendingInput() = 0;
    // Blocks until at least one more window event has been handled.
    virtual void waitForInput() = 0;
    virtual void showImage() = 0;
    // Reads the picture file `path` into the image. Throws std::runtime_error naming the file
    // and the reason when it cannot be read.
    virtual void loadImage(const std::string& path) = 0;
    virtual void hideImage() = 0;
    // Shows `text` in place of the answer buttons, with one button captioned `button` that
    // sets ContinueRequested, and returns the moment it is on screen; never blocks.
    virtual std::chrono::steady_clock::time_point showText(const std::string& text,
                                                           const std::string& button) = 0;
    // Shows the answer buttons again in place of the text, painted before it returns.
    virtual void showAnswerButtons() = 0;
    // Shows `line` ("Trial 12 of 48") above the answer buttons, painted before it returns.
    virtual void showProgress(const std::string& line) = 0;
};

// The run cannot start as it is set up (a name the results file cannot hold, a seed or order
// value that cannot be read); nothing was opened, drawn or played. The message names the
// field and the character, or the key and the value.
class RunRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The output changed during a run (a volume, a mute, where the stream plays); the run ended
// before the next trial's sounds, or after the sounds it changed during, and that trial is
// recorded with -1. Says what changed.
class OutputChanged : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The break after every trial but a stopped one, with its feedback picture shown.
inline constexpr std::uint32_t kBreakAfterTrialMs = 1000;

// One run of the test from START TEST to its end: every pair of the table once per repetition
// in a freshly shuffled order, the two sounds of each trial in a random order with the Isi pause,
// the subject's answer, one record per trial, optional feedback.
class TimingLog;

class TrialLoop {
public:
    TrialLoop(const setup::TestState& test, media::Player& player, media::Pause& pause,
              media::OutputControl& output, RandomSource& random, AnswerState& answer,
              TrialWindow& window);

    // Runs the whole test and returns when it is done or stopped. A subject or pair name that
    // the results file cannot hold, or a seed or order value that cannot be read, throws
    // RunRefused before the file is touched, and so does an output that is not as the run
    // needs it (media::OutputRefused). The results file is opened next: when that fails,
    // ResultsOpenError is thrown before anything is drawn or played. Before every trial the
    // output is checked again: when it changed, that trial is recorded with -1 without being
    // played, and OutputChanged ends the run. Right after each trial's sounds it is checked
    // once more: when it changed while they played, the trial is recorded with -1 whatever was
    // clicked, its log row has no onsets and names the output as found then, and OutputChanged
    // ends the run.
    // An instructions file that cannot be read, or a session key that could not be, throws
    // RunRefused before the file is touched too. The instructions, then the practice trials
    // (never recorded; from a random source of their own, so the test's orders are those of a
    // run without them) come before the first trial; a break after every break_every trials
    // but the last, and the end text after the last. STOP TEST in any of them ends the run as
    // in the pause after a trial: the next trial is recorded with -1 without being played.
    // With a timing log in the parameter file, the log is opened before the results file
    // (TimingLogOpenError, or RunRefused when the parameter file cannot be read for its
    // digest, when a name a row repeats holds a character that would break the row, or when
    // the log is the results file or the parameter file) and gets one row after each trial's
    // record.
    // Any later error (a sound that cannot be played, a feedback picture that cannot be read,
    // a record or row that cannot be written) ends the run by propagating; every record
    // written before it is on disk.
    void run();

    // The moment START TEST was pressed, which the timing log counts from; without it, the
    // moment run() is called.
    void startedAt(const RunStart& start) { m_start = start; }

    // The seed of the state the run started from, once it has started: seed=N with this N
    // replays the run, whatever the parameter file's seed was.
    std::uint64_t seed() const { return m_seed; }

private:
    // What every row repeats, once the names it writes are known to fit in a row and the log
    // is known to be a file of its own. Throws RunRefused.
    timing::RunFacts logFacts() const;
    media::PairTiming playTrial(const Plist& trial, std::int32_t order, std::int64_t num);
    void dropAnswer(std::optional<media::PairTiming>& heard);
    timing::RunFacts factsAfterChange(const timing::RunFacts& facts);

    // The phases a session adds around the trials; each does nothing when its keys are absent.
    std::string readInstructions() const;
    void showInstructions(const std::string& text);
    void runPractice(const setup::TrialOrderSettings& drawing, TimingLog* log,
                     const timing::RunFacts& facts);
    // The break after trial `num` (from 0) when one falls there; how long it lasted.
    std::optional<std::chrono::steady_clock::duration> breakAfter(std::int64_t num);
    void showEndText();
    // Shows `text` with `button` until it is clicked or STOP TEST is; returns how long the
    // text was shown.
    std::chrono::steady_clock::duration waitOnText(const std::string& text,
                                                   const std::string& button);
    std::int64_t trialCount() const;

    const setup::TestState& m_test;
    media::Player& m_player;
    media::Pause& m_pause;
    media::OutputControl& m_output;
    RandomSource& m_random;
    AnswerState& m_answer;
    TrialWindow& m_window;
    std::uint64_t m_seed = 0;
    std::optional<RunStart> m_start;
};

// The feedback picture for an answer: a tick when it was right (same names and "same", or
// different names and "different"), a cross when wrong, none for no answer (-1).
const char* feedbackPicture(const Plist& trial, std::int32_t response);

} // namespace sonmira::run
