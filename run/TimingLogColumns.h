// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "run/TimingLogFormat.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

// The timing log's columns, in the order they are written: each column's name, how the writer
// makes its text and how a reader takes it back. Shared by the log's writer and
// sonmira-report's reader, and compared with the README's list by a test.
namespace sonmira::run::timing {

// The timing log: TAB-separated UTF-8 with LF line ends, one header line, then one row per
// trial. Readers find the columns by name, not by position.

// How a reader takes a column's text back.
struct Reading {
    enum class Kind { Text, Digits, Integer, Milliseconds };
    Kind kind = Kind::Text;
    // Empty for a trial recorded without being played, or for one without an answer.
    bool emptyAllowed = false;
    std::int64_t low = std::numeric_limits<std::int64_t>::min(); // Integer only
    std::int64_t high = std::numeric_limits<std::int64_t>::max();
    std::string_view expected = {}; // what the reader's message says it expected
    // Logs written before the column was added lack it.
    bool mayBeMissing = false;
};

using WriteColumn = std::string (*)(const RunFacts& run, const TrialFacts& trial);

struct Column {
    std::string_view name;
    WriteColumn write;
    Reading reading;
};

// What the columns below write; each gives its column's text for one row.
namespace write {

std::string decimal(std::int64_t value);
std::string decimal(std::uint64_t value);
// A moment as milliseconds from the run's start.
std::string fromStart(const RunFacts& run, Clock::time_point at);

template <auto member> std::string runText(const RunFacts& run, const TrialFacts&) {
    return run.*member;
}
template <auto member> std::string runNumber(const RunFacts& run, const TrialFacts&) {
    return decimal(run.*member);
}
template <auto member> std::string trialText(const RunFacts&, const TrialFacts& trial) {
    return trial.*member;
}
template <auto member> std::string trialNumber(const RunFacts&, const TrialFacts& trial) {
    return decimal(static_cast<std::int64_t>(trial.*member));
}
// Empty for a trial not played.
template <auto member> std::string heardNumber(const RunFacts&, const TrialFacts& trial) {
    return trial.heard ? decimal(static_cast<std::int64_t>((*trial.heard).*member)) : "";
}
// 0 for a trial not played: nothing of it was late or ran dry.
template <auto member> std::string heardCount(const RunFacts&, const TrialFacts& trial) {
    return decimal(trial.heard ? static_cast<std::uint64_t>((*trial.heard).*member) : 0u);
}
template <auto member> std::string heardMoment(const RunFacts& run, const TrialFacts& trial) {
    return trial.heard ? fromStart(run, (*trial.heard).*member) : "";
}
std::string volumePercent(const RunFacts& run, const TrialFacts&);
// Empty for -1 or an answer whose moment is unknown; the two reaction times also for a trial
// not played.
std::string responseMoment(const RunFacts& run, const TrialFacts& trial);
// The application names of the other programs' streams, joined by commas; a comma, TAB or
// line break in a name becomes a space.
std::string otherStreams(const RunFacts&, const TrialFacts& trial);
// "practice" or "test".
std::string phase(const RunFacts&, const TrialFacts& trial);
// Empty on a trial no break came before.
std::string breakBefore(const RunFacts&, const TrialFacts& trial);
template <auto member> std::string reactionTime(const RunFacts&, const TrialFacts& trial) {
    if (trial.response == -1 || !trial.answered || !trial.heard)
        return "";
    return milliseconds(*trial.answered - (*trial.heard).*member);
}

} // namespace write

namespace read {

inline constexpr Reading text{};
inline constexpr Reading digits{Reading::Kind::Digits, true, 0, 0, "a decimal number"};
constexpr Reading integer(std::int64_t low, std::int64_t high, std::string_view expected,
                          bool emptyAllowed = false) {
    return {Reading::Kind::Integer, emptyAllowed, low, high, expected};
}
inline constexpr std::int64_t kAny = std::numeric_limits<std::int64_t>::max();
inline constexpr Reading milliseconds{Reading::Kind::Milliseconds, true, 0, 0,
                                      "milliseconds such as 1234.57, or empty"};
// A column added after logs were written without it: addedLater(read::text).
constexpr Reading addedLater(Reading reading) {
    reading.mayBeMissing = true;
    return reading;
}

} // namespace read

using media::PairTiming;

// One line per column, in the order written; a column added later goes where it is written,
// its reading wrapped in read::addedLater so that older logs still read.
inline constexpr std::array kColumns{
    Column{"run_start", write::runText<&RunFacts::runStart>, read::text},
    Column{"subject", write::runText<&RunFacts::subject>, read::text},
    Column{"results_file", write::runText<&RunFacts::resultsFile>, read::text},
    Column{"parameter_file", write::runText<&RunFacts::parameterFile>, read::text},
    Column{"parameter_sha256", write::runText<&RunFacts::parameterSha256>, read::text},
    Column{"program_version", write::runText<&RunFacts::programVersion>, read::text},
    Column{"seed", write::runNumber<&RunFacts::seed>, read::addedLater(read::digits)},
    Column{"device", write::runText<&RunFacts::device>, read::text},
    Column{"device_rate", write::heardNumber<&PairTiming::rate>,
           read::integer(1, read::kAny, "a rate in Hz, or empty", true)},
    Column{"volume_percent", write::volumePercent,
           read::integer(std::numeric_limits<std::int64_t>::min(), read::kAny,
                         "whole percent, or empty", true)},
    Column{"num", write::trialNumber<&TrialFacts::num>,
           read::integer(0, read::kAny, "a trial number from 0")},
    Column{"rep", write::trialNumber<&TrialFacts::rep>,
           read::integer(1, read::kAny, "a repetition from 1")},
    Column{"pair", write::trialNumber<&TrialFacts::pair>,
           read::integer(0, read::kAny, "a pair index from 0")},
    Column{"order", write::trialNumber<&TrialFacts::order>, read::integer(0, 1, "0 or 1")},
    Column{"first_sound", write::trialText<&TrialFacts::firstSound>, read::text},
    Column{"second_sound", write::trialText<&TrialFacts::secondSound>, read::text},
    Column{"first_onset_ms", write::heardMoment<&PairTiming::firstOnset>, read::milliseconds},
    Column{"second_onset_ms", write::heardMoment<&PairTiming::secondOnset>, read::milliseconds},
    Column{"gap_frames", write::heardNumber<&PairTiming::gapFrames>,
           read::integer(std::numeric_limits<std::int64_t>::min(), read::kAny,
                         "a number of frames, or empty", true)},
    Column{"isi_frames", write::heardNumber<&PairTiming::isiFrames>,
           read::integer(0, read::kAny, "a number of frames, or empty", true)},
    Column{"late", write::heardCount<&PairTiming::late>, read::integer(0, 1, "0 or 1")},
    Column{"underruns", write::heardCount<&PairTiming::underruns>,
           read::integer(0, read::kAny, "a count from 0")},
    Column{"other_streams", write::otherStreams, read::addedLater(read::text)},
    Column{"response", write::trialNumber<&TrialFacts::response>,
           read::integer(-1, 1, "-1, 0 or 1")},
    Column{"response_ms", write::responseMoment, read::milliseconds},
    Column{"rt_onset_ms", write::reactionTime<&PairTiming::secondOnset>, read::milliseconds},
    Column{"rt_offset_ms", write::reactionTime<&PairTiming::secondEnd>, read::milliseconds},
    Column{"phase", write::phase, read::addedLater(read::text)},
    Column{"break_before_ms", write::breakBefore, read::addedLater(read::milliseconds)},
};

inline constexpr std::size_t kColumnCount = kColumns.size();

// Where the column `name` stands in kColumns; a name that is none does not compile.
consteval std::size_t column(std::string_view name) {
    for (std::size_t i = 0; i < kColumns.size(); ++i)
        if (kColumns[i].name == name)
            return i;
    throw "no such column in the timing log";
}

} // namespace sonmira::run::timing
