// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/TimingLogFormat.h"

#include <charconv>
#include <cstdlib>

namespace sonmira::run::timing {

namespace {

template <typename Integer> std::string decimal(Integer value) {
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

class Row {
public:
    Row& add(std::string_view field) {
        if (m_fields > 0)
            m_line += '\t';
        m_line += field;
        ++m_fields;
        return *this;
    }
    template <typename Integer> Row& number(Integer value) { return add(decimal(value)); }
    Row& moment(Clock::time_point at, Clock::time_point from) {
        return add(milliseconds(at - from));
    }
    std::string line() && { return std::move(m_line) + '\n'; }

private:
    std::string m_line;
    std::size_t m_fields = 0;
};

// Names another program gave itself, made safe for one comma-separated field.
std::string nameList(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names) {
        if (!list.empty())
            list += ',';
        for (char c : name)
            list += c == ',' || c == '\t' || c == '\n' || c == '\r' ? ' ' : c;
    }
    return list;
}

} // namespace

std::string headerLine() {
    Row row;
    for (std::string_view column : kColumns)
        row.add(column);
    return std::move(row).line();
}

// In whole nanoseconds, so that no floating-point rounding or locale comes near the figure.
std::string milliseconds(Clock::duration duration) {
    const std::int64_t nanos =
        std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count();
    const std::int64_t hundredths = (nanos + (nanos < 0 ? -5'000 : 5'000)) / 10'000;
    const std::int64_t magnitude = std::llabs(hundredths);
    const std::string cents = decimal(magnitude % 100);
    return (hundredths < 0 ? "-" : "") + decimal(magnitude / 100) + "." +
           (cents.size() < 2 ? "0" : "") + cents;
}

std::string rowLine(const RunFacts& run, const TrialFacts& trial) {
    Row row;
    row.add(run.runStart)
        .add(run.subject)
        .add(run.resultsFile)
        .add(run.parameterFile)
        .add(run.parameterSha256)
        .add(run.programVersion)
        .number(run.seed)
        .add(run.device);
    const std::optional<media::PairTiming>& heard = trial.heard;
    if (heard)
        row.number(heard->rate);
    else
        row.add("");
    row.add(run.volumePercent ? decimal(*run.volumePercent) : "")
        .number(trial.num)
        .number(trial.rep)
        .number(trial.pair)
        .number(trial.order)
        .add(trial.firstSound)
        .add(trial.secondSound);
    if (heard)
        row.moment(heard->firstOnset, run.start)
            .moment(heard->secondOnset, run.start)
            .number(heard->gapFrames)
            .number(heard->isiFrames)
            .number(heard->late ? 1 : 0)
            .number(heard->underruns);
    else
        row.add("").add("").add("").add("").number(0).number(0);
    row.add(nameList(trial.otherStreams));
    row.number(trial.response);
    if (trial.response != -1 && trial.answered) {
        const Clock::time_point answered = *trial.answered;
        row.add(milliseconds(answered - run.start));
        if (heard)
            row.add(milliseconds(answered - heard->secondOnset))
                .add(milliseconds(answered - heard->secondEnd));
        else
            row.add("").add("");
    } else {
        row.add("").add("").add("");
    }
    return std::move(row).line();
}

} // namespace sonmira::run::timing
