// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/report/TimingLog.h"

#include "run/ResultsFormat.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <variant>

namespace sonmira::report {
namespace {

constexpr char kSeparator = '\t';

// Always returns at least one field. An empty line gives one empty field, and a trailing tab gives
// an empty last field, so a, tab, b, tab splits into a, b and an empty field.
std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t tab = line.find(kSeparator);
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) {
            return fields;
        }
        line.remove_prefix(tab + 1);
    }
}

// Indexes the names by the enum's value; the header's static_assert keeps the enum and the name
// list the same length.
std::string_view nameOf(LogColumn column) {
    return kLogColumnNames[static_cast<std::size_t>(column)];
}

// Where each column stands in the file's header; nothing for `seed` in a log without it.
using ColumnPositions = std::array<std::optional<std::size_t>, kLogColumnCount>;

// Every column but seed and other_streams must be named, or the line is not a log header. Names
// the reader does not know are allowed and only add to the row width. A name given twice uses its
// first position.
std::optional<ColumnPositions> columnPositions(std::string_view header) {
    // A spreadsheet that saved the log again may have put a byte-order mark in front.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (header.starts_with(kByteOrderMark)) {
        header.remove_prefix(kByteOrderMark.size());
    }
    const std::vector<std::string_view> names = splitFields(header);
    ColumnPositions positions;
    for (std::size_t column = 0; column < kLogColumnCount; ++column) {
        const auto found = std::find(names.begin(), names.end(), kLogColumnNames[column]);
        if (found != names.end()) {
            positions[column] = static_cast<std::size_t>(found - names.begin());
        } else if (static_cast<LogColumn>(column) != LogColumn::Seed &&
                   static_cast<LogColumn>(column) != LogColumn::OtherStreams) {
            return std::nullopt;
        }
    }
    return positions;
}

std::optional<std::int64_t> integerOf(std::string_view text) {
    std::int64_t value = 0;
    // from_chars takes no leading spaces or plus sign and fails on overflow. The whole text must
    // be consumed, so 12x is refused, and empty text is refused too.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> decimalOf(std::string_view text) {
    double value = 0;
    // Accepts fixed notation only: 1234.57 is read, while parsing of 1.2e3 stops at the e and the
    // leftover text refuses it.
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Built once from the header, with the column positions and the header's field count that every
// row must match exactly.
class RowReader {
public:
    RowReader(const ColumnPositions& positions, std::size_t fieldCount)
        : m_positions(positions), m_fieldCount(fieldCount) {}

    // The row, or the reason it cannot be read.
    std::variant<LogRow, std::string> read(std::size_t number, std::string_view text) const {
        const std::vector<std::string_view> fields = splitFields(text);
        // A missing or extra field would shift the columns, so the row is refused before any field
        // is read.
        if (fields.size() != m_fieldCount) {
            return "expected " + std::to_string(m_fieldCount) +
                   " tab-separated fields as the header names, found " +
                   std::to_string(fields.size());
        }
        LogRow row;
        row.line = number;
        // Columns the header lacks keep an empty string.
        for (std::size_t column = 0; column < kLogColumnCount; ++column) {
            if (m_positions[column]) {
                row.fields[column] = std::string(fields[*m_positions[column]]);
            }
        }
        if (auto problem = readFigures(row)) {
            return *problem;
        }
        return row;
    }

private:
    static std::string invalid(const LogRow& row, LogColumn column, std::string_view expected) {
        return std::string(nameOf(column)) + " is \"" + row.field(column) + "\", expected " +
               std::string(expected);
    }

    // Checks each figure column and stops at the first that fails, then fills the row's figures.
    // On failure the caller drops the row, so its half-filled state is never used.
    static std::optional<std::string> readFigures(LogRow& row) {
        const auto integer = [&](LogColumn column, std::int64_t low,
                                 std::int64_t high) -> std::optional<std::int64_t> {
            const auto value = integerOf(row.field(column));
            return value && *value >= low && *value <= high ? value : std::nullopt;
        };
        // INT64_MAX stands for no upper bound; only gap_frames may be negative, with INT64_MIN as
        // its low.
        constexpr std::int64_t kAny = INT64_MAX;
        struct IntegerColumn {
            LogColumn column;
            std::int64_t low;
            std::int64_t high;
            std::string_view expected;
        };
        const IntegerColumn integers[] = {
            {LogColumn::Num, 0, kAny, "a trial number from 0"},
            {LogColumn::Rep, 1, kAny, "a repetition from 1"},
            {LogColumn::Pair, 0, kAny, "a pair index from 0"},
            {LogColumn::Order, 0, 1, "0 or 1"},
            {LogColumn::DeviceRate, 1, kAny, "a rate in Hz"},
            {LogColumn::GapFrames, INT64_MIN, kAny, "a number of frames"},
            {LogColumn::IsiFrames, 0, kAny, "a number of frames"},
            {LogColumn::Late, 0, 1, "0 or 1"},
            {LogColumn::Underruns, 0, kAny, "a count from 0"},
            {LogColumn::Response, -1, 1, "-1, 0 or 1"},
        };
        std::array<std::int64_t, kLogColumnCount> values{};
        for (const IntegerColumn& one : integers) {
            const auto value = integer(one.column, one.low, one.high);
            if (!value) {
                return invalid(row, one.column, one.expected);
            }
            values[static_cast<std::size_t>(one.column)] = *value;
        }
        const auto valueOf = [&](LogColumn column) {
            return values[static_cast<std::size_t>(column)];
        };
        // The seed is a 64-bit state, beyond what a signed integer holds: digits are enough.
        if (row.field(LogColumn::Seed).find_first_not_of("0123456789") != std::string::npos) {
            return invalid(row, LogColumn::Seed, "a decimal number");
        }
        for (const LogColumn column : {LogColumn::FirstOnsetMs, LogColumn::SecondOnsetMs}) {
            if (!decimalOf(row.field(column))) {
                return invalid(row, column, "milliseconds such as 1234.57");
            }
        }
        // These may be empty for a trial without an answer; otherwise they must be decimals.
        for (const LogColumn column :
             {LogColumn::ResponseMs, LogColumn::RtOnsetMs, LogColumn::RtOffsetMs}) {
            if (!row.field(column).empty() && !decimalOf(row.field(column))) {
                return invalid(row, column, "milliseconds such as 1234.57, or empty");
            }
        }
        // Any whole number is accepted when present; no range is checked.
        if (!row.field(LogColumn::VolumePercent).empty() &&
            !integerOf(row.field(LogColumn::VolumePercent))) {
            return invalid(row, LogColumn::VolumePercent, "whole percent, or empty");
        }
        row.num = valueOf(LogColumn::Num);
        row.pair = valueOf(LogColumn::Pair);
        row.order = static_cast<int>(valueOf(LogColumn::Order));
        row.gapFrames = valueOf(LogColumn::GapFrames);
        row.isiFrames = valueOf(LogColumn::IsiFrames);
        row.late = valueOf(LogColumn::Late) == 1;
        row.underruns = valueOf(LogColumn::Underruns);
        row.response = static_cast<int>(valueOf(LogColumn::Response));
        // Gives nothing for an empty field, and slotTimes then skips the trial.
        row.rtOffsetMs = decimalOf(row.field(LogColumn::RtOffsetMs));
        return std::nullopt;
    }

    ColumnPositions m_positions;
    std::size_t m_fieldCount;
};

} // namespace

bool isTimingLogHeader(std::string_view firstLine) {
    // Strips the line end so a CR from a CR LF file does not end up in the last column's name.
    return columnPositions(run::results::withoutLineEnd(firstLine)).has_value();
}

TimingLog parseTimingLog(std::string_view text) {
    TimingLog log;
    // The first line is the header; without a newline the whole text is the header and no rows
    // follow.
    const std::size_t headerEnd = text.find('\n');
    const std::string_view header = run::results::withoutLineEnd(text.substr(0, headerEnd));
    const auto positions = columnPositions(header);
    if (!positions) {
        log.problems.push_back({1, "not a timing log header"});
        return log;
    }
    // The header's own field count, unknown names included, is the width every row must have.
    const RowReader reader(*positions, splitFields(header).size());
    text.remove_prefix(headerEnd == std::string_view::npos ? text.size() : headerEnd + 1);
    // Numbering starts at 2 after the header and counts blank lines too, so each number is the
    // line in the file. A blank line is skipped, not reported.
    for (std::size_t number = 2; !text.empty(); ++number) {
        const std::size_t end = text.find('\n');
        const std::string_view line = run::results::withoutLineEnd(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty()) {
            continue;
        }
        // A bad row is recorded with its line number and reading goes on.
        auto reading = reader.read(number, line);
        if (auto* row = std::get_if<LogRow>(&reading)) {
            log.rows.push_back(std::move(*row));
        } else {
            log.problems.push_back({number, std::get<std::string>(reading)});
        }
    }
    return log;
}

std::optional<TimingLog> readTimingLogIfLog(const std::string& path) {
    // Binary mode keeps CR bytes, which withoutLineEnd removes, so both line-end styles read
    // alike.
    std::ifstream file(path, std::ios::binary);
    std::string firstLine;
    // A file that cannot be opened or is empty also gives nothing, as a non-log does.
    if (!file || !std::getline(file, firstLine) || !isTimingLogHeader(firstLine)) {
        return std::nullopt;
    }
    // Puts back the newline getline consumed, so the header stays a line of its own for
    // parseTimingLog.
    std::string text = firstLine + '\n';
    text.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    // bad() marks a failure of the stream itself; reaching the end normally sets only eof and
    // fail.
    if (file.bad()) {
        throw ResultsFileError("cannot read timing log \"" + path + "\": read error");
    }
    return parseTimingLog(text);
}

} // namespace sonmira::report
