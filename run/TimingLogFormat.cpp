// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/TimingLogFormat.h"

#include "run/TimingLogColumns.h"

#include <charconv>
#include <cstdlib>

namespace sonmira::run::timing {

namespace {

template <typename Integer> std::string decimalText(Integer value) {
    // 24 chars hold any 64-bit integer, at most 20 digits and a sign, so to_chars cannot run out
    // and result.ptr marks the end.
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

template <typename Field> std::string joined(Field field) {
    std::string line;
    // Header and row both go through this loop over kColumns, so their column counts and order
    // always match; TAB between fields, one LF at the end.
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
        if (i > 0)
            line += '\t';
        line += field(kColumns[i]);
    }
    return line + '\n';
}

} // namespace

namespace write {

std::string decimal(std::int64_t value) {
    return decimalText(value);
}

std::string decimal(std::uint64_t value) {
    return decimalText(value);
}

std::string fromStart(const RunFacts& run, Clock::time_point at) {
    // A moment before the run's start gives a negative figure with a leading minus.
    return milliseconds(at - run.start);
}

std::string volumePercent(const RunFacts& run, const TrialFacts&) {
    return run.volumePercent ? decimal(static_cast<std::int64_t>(*run.volumePercent)) : "";
}

std::string responseMoment(const RunFacts& run, const TrialFacts& trial) {
    // A response of -1 writes empty even when a moment was recorded.
    return trial.response != -1 && trial.answered ? fromStart(run, *trial.answered) : "";
}

// Names another program gave itself, made safe for one comma-separated field.
std::string otherStreams(const RunFacts&, const TrialFacts& trial) {
    std::string list;
    for (const std::string& name : trial.otherStreams) {
        if (!list.empty())
            list += ',';
        for (char c : name)
            list += c == ',' || c == '\t' || c == '\n' || c == '\r' ? ' ' : c;
    }
    return list;
}

std::string phase(const RunFacts&, const TrialFacts& trial) {
    return trial.practice ? "practice" : "test";
}

std::string breakBefore(const RunFacts&, const TrialFacts& trial) {
    return trial.breakBefore ? milliseconds(*trial.breakBefore) : "";
}

} // namespace write

std::string headerLine() {
    return joined([](const Column& column) { return std::string(column.name); });
}

// In whole nanoseconds, so that no floating-point rounding or locale comes near the figure.
std::string milliseconds(Clock::duration duration) {
    const std::int64_t nanos =
        std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count();
    // Rounds to hundredths of a millisecond (10,000 ns); integer division truncates toward zero,
    // so adding 5,000 with the value's sign rounds half away from zero: 1,234,565,000 ns gives
    // 123457, "1234.57"; -3,095,000 ns gives -310, "-3.10".
    const std::int64_t hundredths = (nanos + (nanos < 0 ? -5'000 : 5'000)) / 10'000;
    const std::int64_t magnitude = std::llabs(hundredths);
    const std::string cents = decimalText(magnitude % 100);
    // The hundredths are padded to two digits: 7 hundredths give "0.07".
    return (hundredths < 0 ? "-" : "") + decimalText(magnitude / 100) + "." +
           (cents.size() < 2 ? "0" : "") + cents;
}

std::string rowLine(const RunFacts& run, const TrialFacts& trial) {
    // Each column's write function gives its text for this trial, in the columns' order.
    return joined([&](const Column& column) { return column.write(run, trial); });
}

} // namespace sonmira::run::timing
