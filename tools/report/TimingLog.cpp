// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/report/TimingLog.h"

#include "run/ResultsFormat.h"
#include "tools/report/InputFile.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <variant>

namespace sonmira::report {
namespace {

using run::timing::kColumns;
using run::timing::Reading;

constexpr char kSeparator = '\t';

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

// Where each column stands in the file's header; nothing for a column the log may lack.
using ColumnPositions = std::array<std::optional<std::size_t>, kLogColumnCount>;

struct HeaderReading {
    std::optional<ColumnPositions> positions; // none when it is not a log's header
    std::size_t fieldCount = 0;
    std::optional<std::string> problem; // a log's header that cannot be used
};

HeaderReading readHeader(std::string_view header) {
    // A spreadsheet that saved the log again may have put a byte-order mark in front.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (header.starts_with(kByteOrderMark)) {
        header.remove_prefix(kByteOrderMark.size());
    }
    const std::vector<std::string_view> names = splitFields(header);
    HeaderReading reading;
    reading.fieldCount = names.size();
    ColumnPositions positions;
    for (std::size_t column = 0; column < kLogColumnCount; ++column) {
        const auto found = std::find(names.begin(), names.end(), kColumns[column].name);
        if (found != names.end()) {
            positions[column] = static_cast<std::size_t>(found - names.begin());
        } else if (!kColumns[column].reading.mayBeMissing) {
            return reading;
        }
    }
    reading.positions = positions;
    for (auto name = names.begin(); name != names.end(); ++name) {
        if (std::find(names.begin(), name, *name) != name) {
            reading.problem = "the header names the column \"" + std::string(*name) +
                              "\" twice, so its rows cannot be read";
            break;
        }
    }
    return reading;
}

std::optional<std::int64_t> integerOf(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> decimalOf(std::string_view text) {
    double value = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

bool readsAs(const Reading& reading, std::string_view text) {
    if (text.empty()) {
        return reading.emptyAllowed || reading.kind == Reading::Kind::Text;
    }
    switch (reading.kind) {
    case Reading::Kind::Text:
        return true;
    case Reading::Kind::Digits:
        return text.find_first_not_of("0123456789") == std::string_view::npos;
    case Reading::Kind::Integer: {
        const auto value = integerOf(text);
        return value && *value >= reading.low && *value <= reading.high;
    }
    case Reading::Kind::Milliseconds:
        return decimalOf(text).has_value();
    }
    return false;
}

// What a trial not played leaves empty; a row has all of them or none.
constexpr std::size_t kPlayedColumns[] = {
    logColumn("device_rate"), logColumn("first_onset_ms"), logColumn("second_onset_ms"),
    logColumn("gap_frames"),  logColumn("isi_frames"),
};

class RowReader {
public:
    RowReader(const ColumnPositions& positions, std::size_t fieldCount)
        : m_positions(positions), m_fieldCount(fieldCount) {}

    // The row, or the reason it cannot be read.
    std::variant<LogRow, std::string> read(std::size_t number, std::string_view text) const {
        const std::vector<std::string_view> fields = splitFields(text);
        if (fields.size() != m_fieldCount) {
            return "expected " + std::to_string(m_fieldCount) +
                   " tab-separated fields as the header names, found " +
                   std::to_string(fields.size());
        }
        LogRow row;
        row.line = number;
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
    std::optional<std::string> readFigures(LogRow& row) const {
        for (std::size_t column = 0; column < kLogColumnCount; ++column) {
            const Reading& reading = kColumns[column].reading;
            if (m_positions[column] && !readsAs(reading, row.field(column))) {
                return std::string(kColumns[column].name) + " is \"" + row.field(column) +
                       "\", expected " + std::string(reading.expected);
            }
        }
        const auto emptyCount =
            std::count_if(std::begin(kPlayedColumns), std::end(kPlayedColumns),
                          [&](std::size_t column) { return row.field(column).empty(); });
        if (emptyCount != 0 && emptyCount != std::ssize(kPlayedColumns)) {
            return std::string("device_rate, first_onset_ms, second_onset_ms, gap_frames and "
                               "isi_frames are all given for a trial played, all empty for "
                               "one not played; here only some are empty");
        }
        if (const std::string& phase = row.field(logColumn("phase"));
            !phase.empty() && phase != "test" && phase != "practice") {
            return "phase is \"" + phase + "\", expected test or practice";
        }
        const auto integer = [&](std::size_t column) {
            return integerOf(row.field(column)).value_or(0);
        };
        row.played = emptyCount == 0;
        row.num = integer(logColumn("num"));
        row.pair = integer(logColumn("pair"));
        row.order = static_cast<int>(integer(logColumn("order")));
        row.gapFrames = integer(logColumn("gap_frames"));
        row.isiFrames = integer(logColumn("isi_frames"));
        row.late = integer(logColumn("late")) == 1;
        row.underruns = integer(logColumn("underruns"));
        row.response = static_cast<int>(integer(logColumn("response")));
        row.rtOffsetMs = decimalOf(row.field(logColumn("rt_offset_ms")));
        return std::nullopt;
    }

    ColumnPositions m_positions;
    std::size_t m_fieldCount;
};

} // namespace

bool isTimingLogHeader(std::string_view text) {
    return readHeader(run::results::takeLine(text)).positions.has_value();
}

TimingLog parseTimingLog(std::string_view text) {
    TimingLog log;
    const HeaderReading header = readHeader(run::results::takeLine(text));
    if (!header.positions || header.problem) {
        log.problems.push_back({1, header.problem.value_or("not a timing log header")});
        return log;
    }
    const RowReader reader(*header.positions, header.fieldCount);
    for (std::size_t number = 2; !text.empty(); ++number) {
        const std::string_view line = run::results::takeLine(text);
        if (line.empty()) {
            continue;
        }
        auto reading = reader.read(number, line);
        if (auto* row = std::get_if<LogRow>(&reading)) {
            if (row->field(logColumn("phase")) == "practice") {
                ++log.practiceRows;
            } else {
                log.rows.push_back(std::move(*row));
            }
        } else {
            log.problems.push_back({number, std::get<std::string>(reading)});
        }
    }
    return log;
}

std::optional<TimingLog> readTimingLogIfLog(const std::string& path) {
    const std::string text = readInputFile(path);
    if (!isTimingLogHeader(text)) {
        return std::nullopt;
    }
    return parseTimingLog(text);
}

} // namespace sonmira::report
