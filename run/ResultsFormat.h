// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The layout of the results file, written by ResultsFile and read back by sonmira-report. It
// is the program's only output, so its bytes never change: each run is a header block of three
// lines starting with ';', then one line per trial of six TAB-separated fields, every line
// ending in CR LF. Nothing is escaped: a name holding a TAB or a line break cannot be read back.
namespace sonmira::run::results {

inline constexpr std::string_view kLineEnd = "\r\n";
inline constexpr char kHeaderMark = ';';
inline constexpr std::size_t kSeparatorDashes = 48;
inline constexpr std::string_view kSubjectPrefix = ";Subject=";
inline constexpr char kFieldSeparator = '\t';
inline constexpr std::string_view kColumnLine = ";Num Pair Order Stim1 Stim2 Response ";
inline constexpr std::size_t kRecordFieldCount = 6;
inline constexpr std::string_view kFieldNames[kRecordFieldCount] = {"Num",   "Pair",  "Order",
                                                                    "Stim1", "Stim2", "Response"};

// One trial line; names in the pair's own order whatever the presentation order was.
struct Record {
    std::int32_t num = 0;
    std::int32_t pair = 0;
    std::int32_t order = 0;
    std::string stim1;
    std::string stim2;
    std::int32_t response = 0;

    friend bool operator==(const Record&, const Record&) = default;
};

// The three header lines of a run, line ends included.
std::string headerBlock(std::string_view subject);

// One trial line, line end included.
std::string recordLine(const Record& record);

// A line's text without its LF or CR LF; a file edited elsewhere may have lost its CRs.
// The first line of `text` without its line end, which is taken off `text` with it. A line
// ends at CR LF, LF or a CR alone: files saved by old Mac programs end their lines in CR.
std::string_view takeLine(std::string_view& text);
std::string_view withoutLineEnd(std::string_view line);

// The remaining predicates take a line without its end.
bool isHeaderLine(std::string_view line);
// ';' and dashes only: a shortened dashed line still starts a run.
bool isRunSeparator(std::string_view line);
// The subject of a ";Subject=" line, its one TAB dropped; nothing for other lines.
std::optional<std::string_view> subjectOf(std::string_view line);

struct RecordReading {
    std::vector<std::string_view> fields; // split at every TAB, views into the line
    // The first of Num, Pair, Order and Response that is not an integer as the writer writes
    // it, when there are exactly six fields.
    std::optional<std::size_t> badField;
    std::optional<Record> record; // set when the line is a well-formed record

    bool hasFieldCount() const { return fields.size() == kRecordFieldCount; }
};

// Reads a record line. Integers are decimal with an optional '-' and within 32 bits; what they
// mean (a pair index from 0, an order bit) is for the reader to judge.
RecordReading readRecord(std::string_view line);

} // namespace sonmira::run::results
