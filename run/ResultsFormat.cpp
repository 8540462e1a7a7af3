// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/ResultsFormat.h"

#include <charconv>
#include <initializer_list>

namespace sonmira::run::results {
namespace {

// Only the whole text as one int32 counts: "12x" fails because `end` stops short, "+5" and " 5"
// fail because from_chars takes neither, and "3000000000" fails as out of range.
std::optional<std::int32_t> integerField(std::string_view text) {
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Every TAB splits, so empty fields are kept: "a\t\tb" gives three fields, a trailing TAB a
// trailing empty field, and an empty line one empty field. With no TAB left, substr takes the rest
// of the line.
std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find(kFieldSeparator, start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string_view::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

} // namespace

std::string headerBlock(std::string_view subject) {
    std::string block;
    block += kHeaderMark;
    block.append(kSeparatorDashes, '-');
    block += kLineEnd;
    block += kSubjectPrefix;
    block += kFieldSeparator;
    block += subject;
    block += kLineEnd;
    block += kColumnLine;
    block += kLineEnd;
    return block;
}

std::string recordLine(const Record& record) {
    const char tab = kFieldSeparator;
    std::string line = std::to_string(record.num) + tab + std::to_string(record.pair) + tab +
                       std::to_string(record.order) + tab;
    line += record.stim1;
    line += tab;
    line += record.stim2;
    line += tab;
    line += std::to_string(record.response);
    line += kLineEnd;
    return line;
}

// At most one LF and then one CR come off, so "x\r\n", "x\n" and "x\r" all give "x".
std::string_view withoutLineEnd(std::string_view line) {
    if (line.ends_with('\n')) {
        line.remove_suffix(1);
    }
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    return line;
}

// An empty `text` gives an empty line and stays empty, so callers stop on an empty `text`, not on
// an empty line. "a\rb" gives "a" and leaves "b"; a last line with no end empties `text`.
std::string_view takeLine(std::string_view& text) {
    const std::size_t end = text.find_first_of("\r\n");
    const std::string_view line = text.substr(0, end);
    if (end == std::string_view::npos) {
        text = {};
    } else {
        const bool crLf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
        text.remove_prefix(end + (crLf ? 2 : 1));
    }
    return line;
}

bool isHeaderLine(std::string_view line) {
    return line.starts_with(kHeaderMark);
}

// The length of at least two needs one dash at least, so ";" alone does not start a run.
bool isRunSeparator(std::string_view line) {
    return line.size() > 1 && line.front() == kHeaderMark &&
           line.find_first_not_of('-', 1) == std::string_view::npos;
}

std::optional<std::string_view> subjectOf(std::string_view line) {
    if (!line.starts_with(kSubjectPrefix)) {
        return std::nullopt;
    }
    line.remove_prefix(kSubjectPrefix.size());
    // Only one TAB is dropped: any further TAB stays part of the subject.
    if (line.starts_with(kFieldSeparator)) {
        line.remove_prefix(1);
    }
    return line;
}

// The field count is checked first, so `badField` is set only for six fields. The integers are
// tried in field order and the first failure is the one reported; the two name fields take any
// text.
RecordReading readRecord(std::string_view line) {
    RecordReading reading;
    reading.fields = splitFields(line);
    if (!reading.hasFieldCount()) {
        return reading;
    }
    std::optional<std::int32_t> integers[kRecordFieldCount];
    for (const std::size_t field : std::initializer_list<std::size_t>{0, 1, 2, 5}) {
        integers[field] = integerField(reading.fields[field]);
        if (!integers[field]) {
            reading.badField = field;
            return reading;
        }
    }
    reading.record = Record{*integers[0],
                            *integers[1],
                            *integers[2],
                            std::string(reading.fields[3]),
                            std::string(reading.fields[4]),
                            *integers[5]};
    return reading;
}

} // namespace sonmira::run::results
