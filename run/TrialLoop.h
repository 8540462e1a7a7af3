// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/OutputControl.h"
#include "media/Pause.h"
#include "media/Player.h"
#include "run/RandomSource.h"
#include "run/RunPreparation.h"
#include "run/RunStart.h"
#include "run/TimingLogFormat.h"
#include "run/TrialTable.h"
#include "setup/FeedbackPictures.h"
#include "setup/TestState.h"
#include "setup/TrialOrderSettings.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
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
class TrialLoop {
public:
    TrialLoop(const setup::TestState& test, media::Player& player, media::Pause& pause,
              media::OutputControl& output, RandomSource& random, AnswerState& answer,
              TrialWindow& window);

    // Runs the whole test and returns when it is done or stopped. Before anything is drawn or
    // played, the run may be refused, and then nothing is written either: by prepareRun's
    // checks (a subject or pair name that the results file cannot hold, a seed or order value
    // or a session key that could not be read, an output that is not as the run needs it), by
    // an instructions file that cannot be read, and with a timing log in the parameter file by
    // the log (a name a row repeats holds a character that would break the row, the log is the
    // results file or the parameter file, the parameter file cannot be read for its digest,
    // the log cannot be opened). The results file is opened last. A refusal is thrown as the
    // error it stands for (Refusal::raise): RunRefused, media::OutputRefused,
    // TimingLogOpenError or ResultsOpenError.
    // Before every trial the output is checked again: when it changed, that trial is recorded
    // with -1 without being played, and OutputChanged ends the run. Right after each trial's
    // sounds it is checked once more: when it changed while they played, the trial is recorded
    // with -1 whatever was clicked, its log row has no onsets and names the output as found
    // then, and OutputChanged ends the run.
    // The instructions, then the practice trials (never recorded; from a random source of
    // their own, so the test's orders are those of a run without them) come before the first
    // trial; a break after every break_every trials but the last, and the end text after the
    // last. STOP TEST in any of them ends the run as in the pause after a trial: the next trial
    // is recorded with -1 without being played. With a timing log, each trial's row follows
    // its record.
    // Any later error (a sound that cannot be played, a feedback picture that cannot be read,
    // a record or row that cannot be written) ends the run by propagating; every record
    // written before it is on disk.
    void run();
    // The same run, with a refusal returned instead of thrown, for the window that shows it.
    std::optional<Refusal> runUnlessRefused();

    // The moment START TEST was pressed, which the timing log counts from; without it, the
    // moment run() is called.
    void startedAt(const RunStart& start) { m_start = start; }

    // The seed of the state the run started from, once it has started: seed=N with this N
    // replays the run, whatever the parameter file's seed was.
    std::uint64_t seed() const { return m_seed; }

private:
    // What a run holds from its start to its end: how it draws, the texts and facts it read,
    // its open files.
    struct OpenRun;
    // What the trials of the practice differ in from the test's: they are not recorded, not
    // counted in the progress line and not checked for a change of the output while they play.
    struct Block {
        bool practice;
        std::int32_t feedback;
    };
    struct TrialPlace {
        const Plist& trial;
        std::int32_t order;
        std::int64_t num; // from 0, counted on across the repetitions of its block
        std::int32_t rep; // from 1
        std::optional<std::chrono::steady_clock::duration> breakBefore;
    };
    struct TrialEnd {
        bool stopped = false; // by STOP TEST, or by the output that changed while it played
        std::optional<std::string> changedWhilePlaying;
    };

    // Before the run: the checks, the texts the run reads and the files it opens, in that
    // order. A refusal leaves the files that were not opened untouched.
    std::optional<Refusal> open(OpenRun& run);
    // What every row repeats, once the names it writes are known to fit in a row and the log
    // is known to be a file of its own.
    std::variant<timing::RunFacts, Refusal> logFacts() const;
    // The run's first steps: its seed, the header, the instructions, the practice.
    void start(OpenRun& run);
    // The test's trials, then after the run: the files closed, the end text.
    void runTest(OpenRun& run);
    // Every trial of a block: each repetition of `pairs` drawn from `random`, each trial with
    // its order bit and no answer yet handed to `trial`, which returns false to end the block;
    // a STOP TEST between two repetitions ends it too.
    void forEachTrial(
        const std::vector<setup::Pdata>& pairs, std::int32_t repeats, RandomSource& random,
        setup::TrialOrder order,
        const std::function<bool(const Plist&, std::int32_t order, std::int32_t rep)>& trial);
    // One trial of either block: its sounds unless STOP TEST came before, the answer, the
    // record of a test trial, the log row, the feedback and the pause after it.
    TrialEnd runTrial(const TrialPlace& place, const Block& block, OpenRun& run);
    void dropAnswer(std::optional<media::PairTiming>& heard);
    timing::RunFacts factsAfterChange(const timing::RunFacts& facts);
    void finish(OpenRun& run, std::int64_t lastNum, const std::optional<std::string>& changed,
                const TrialEnd& last);

    // The phases a session adds around the trials; each does nothing when its keys are absent.
    std::variant<std::string, Refusal> readInstructions() const;
    void showInstructions(const std::string& text);
    void runPractice(setup::TrialOrder order, OpenRun& run);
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
