// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/report/TrialsCsv.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace sonmira::report {
namespace {

// RFC 4180 ends every record with CR LF.
constexpr std::string_view kRecordEnd = "\r\n";

// The table has these already, and a matched log row agrees with them.
bool inTrialColumns(std::size_t column) {
    // These log columns repeat what the trial columns already carry; the header and the cells both
    // skip them, so the two stay in step.
    return column == logColumn("subject") || column == logColumn("num") ||
           column == logColumn("pair") || column == logColumn("order") ||
           column == logColumn("response");
}

// Each name is written with a leading comma, so the result appends directly after the "correct"
// column.
std::string logColumnsHeader() {
    std::string header;
    for (std::size_t column = 0; column < kLogColumnCount; ++column) {
        if (!inTrialColumns(column)) {
            header += ',' + std::string(logColumnName(column));
        }
    }
    return header;
}

// A null row gives an empty cell for each column, so every line keeps as many fields as the
// header.
std::string logColumns(const LogRow* row) {
    std::string cells;
    for (std::size_t column = 0; column < kLogColumnCount; ++column) {
        if (!inTrialColumns(column)) {
            cells += ',' + (row ? csvField(row->fields[column]) : std::string());
        }
    }
    return cells;
}

} // namespace

// For example `say "hi", now` becomes `"say ""hi"", now"`; text without a comma, quote or line
// break, the empty string included, is returned unchanged.
std::string csvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + '"';
}

void writeTrialsCsv(std::ostream& out, const std::vector<StudyFile>& files,
                    const StudyTiming* timing) {
    // Log columns join the header under the same condition that adds them to each row below.
    out << "file,run,subject,num,repetition,pair,order,stim1,stim2,response,same_pair,correct"
        << (timing ? logColumnsHeader() : "") << kRecordEnd;
    for (const StudyRun& run : studyRuns(files)) {
        const std::int64_t pairs = pairsPerRepetition(*run.run);
        for (std::size_t i = 0; i < run.run->records.size(); ++i) {
            const TrialRecord& record = run.run->records[i];
            const bool same = record.isSamePair();
            // A negative response means no answer and leaves the field empty. Otherwise 0 is right
            // for a same pair and 1 for a different pair: a same pair answered 0 gives "1", and
            // answered 1 gives "0".
            const std::string correct =
                record.response < 0 ? "" : (record.response == (same ? 0 : 1) ? "1" : "0");
            out << csvField(run.file->name) << ',' << run.number << ','
                << csvField(run.run->subject) << ',' << record.num << ','
                << repetitionOf(record, pairs) + 1 << ',' << record.pair << ',' << record.order
                << ',' << csvField(record.stim1) << ',' << csvField(record.stim2) << ','
                << record.response << ',' << (same ? 1 : 0) << ',' << correct;
            if (timing) {
                // The run's rows hold one entry per record, so index i picks this record's log
                // row.
                out << logColumns(timing->runs[run.number - 1].rows[i]);
            }
            out << kRecordEnd;
        }
    }
}

void saveTrialsCsv(const std::string& path, const std::vector<StudyFile>& files,
                   const StudyTiming* timing) {
    // Binary mode writes "\r\n" as it is, with no newline translation; trunc replaces any existing
    // file.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        throw ResultsFileError("cannot write trial table \"" + path +
                               "\": " + std::strerror(errno));
    }
    writeTrialsCsv(file, files, timing);
    // Closing flushes the stream, so a write failure that only shows on the flush is caught by the
    // check after it.
    file.close();
    if (!file) {
        throw ResultsFileError("cannot write trial table \"" + path + "\": write error");
    }
}

} // namespace sonmira::report
