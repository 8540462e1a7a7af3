// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/report/TimingMatch.h"

#include <filesystem>
#include <map>
#include <tuple>

namespace sonmira::report {
namespace {

// Holds the rows of one run within one log file, in file order. `taken` marks a run already given
// to a study run, so each log run is matched at most once.
struct LogRun {
    const TimingLogFile* log = nullptr;
    std::vector<const LogRow*> rows;
    bool taken = false;
};

std::vector<LogRun> logRuns(const std::vector<TimingLogFile>& logs) {
    std::vector<LogRun> runs;
    for (const TimingLogFile& log : logs) {
        using Key = std::tuple<std::string, std::string, std::string>;
        // Runs are keyed per log, so the same run start, subject and results file in two logs
        // gives two runs. A run is created only together with its first row, so no run has empty
        // rows; matchTiming relies on this when it takes rows.front().
        std::map<Key, std::size_t> index;
        for (const LogRow& row : log.content.rows) {
            const Key key{row.field(logColumn("run_start")), row.field(logColumn("subject")),
                          row.field(logColumn("results_file"))};
            const auto [entry, added] = index.try_emplace(key, runs.size());
            if (added) {
                runs.push_back({&log, {}, false});
            }
            // These are pointers into the logs' rows, so the logs must outlive the returned runs
            // and any timing built from them.
            runs[entry->second].rows.push_back(&row);
        }
    }
    return runs;
}

bool namesFile(const std::string& logged, const std::string& logPath, const std::string& path) {
    namespace fs = std::filesystem;
    // Tries the exact text first, then the same file on disk, then a relative name resolved
    // against the log's directory. For example, a log at data/s1.log naming s1.txt is checked as
    // data/s1.txt. File-system errors, such as a missing file, count as no match.
    if (logged == path) {
        return true;
    }
    std::error_code ignored;
    const fs::path named(logged);
    if (fs::equivalent(named, path, ignored)) {
        return true;
    }
    return named.is_relative() &&
           fs::equivalent(fs::path(logPath).parent_path() / named, path, ignored);
}

// The block's record index of each of the log run's rows, or nothing when a row disagrees.
std::optional<std::vector<std::size_t>> agreement(const Run& block, const LogRun& logRun) {
    // When trial numbers repeat in the block, the first record keeps the number.
    std::map<std::int64_t, std::size_t> byNum;
    for (std::size_t i = 0; i < block.records.size(); ++i) {
        byNum.emplace(block.records[i].num, i);
    }
    std::vector<std::size_t> indices;
    for (const LogRow* row : logRun.rows) {
        const auto found = byNum.find(row->num);
        if (found == byNum.end()) {
            return std::nullopt;
        }
        const TrialRecord& record = block.records[found->second];
        // Any log row without a record of its number, or with a different pair, order or response,
        // rejects the whole run.
        if (record.pair != row->pair || record.order != row->order ||
            record.response != row->response) {
            return std::nullopt;
        }
        indices.push_back(found->second);
    }
    return indices;
}

} // namespace

StudyTiming matchTiming(const std::vector<StudyRun>& runs, const std::vector<TimingLogFile>& logs) {
    std::vector<LogRun> candidates = logRuns(logs);
    StudyTiming timing;
    for (const StudyRun& run : runs) {
        // Holds one row slot per record, null where no log row matched.
        RunTiming matched{std::vector<const LogRow*>(run.run->records.size(), nullptr), {}};
        LogRun* best = nullptr;
        std::vector<std::size_t> bestIndices;
        for (LogRun& candidate : candidates) {
            const LogRow& first = *candidate.rows.front();
            // A candidate counts only if it is free, of the same subject, longer than the best so
            // far (ties keep the earlier) and naming this run's file. The size check comes before
            // namesFile's file-system queries.
            if (candidate.taken || first.field(logColumn("subject")) != run.run->subject ||
                (best && best->rows.size() >= candidate.rows.size()) ||
                !namesFile(first.field(logColumn("results_file")), candidate.log->name,
                           run.file->name)) {
                continue;
            }
            if (auto indices = agreement(*run.run, candidate)) {
                best = &candidate;
                bestIndices = std::move(*indices);
            }
        }
        if (best) {
            // Marked as taken so no later study run can claim it.
            best->taken = true;
            matched.logName = best->log->name;
            for (std::size_t i = 0; i < bestIndices.size(); ++i) {
                // When two log rows share a trial number they land on one record, and the first is
                // kept.
                if (!matched.rows[bestIndices[i]]) {
                    matched.rows[bestIndices[i]] = best->rows[i];
                }
            }
        }
        timing.runs.push_back(std::move(matched));
    }
    // Log runs that no study run claimed are listed with their first and last lines, row count and
    // identifying fields.
    for (const LogRun& candidate : candidates) {
        if (!candidate.taken) {
            const LogRow& first = *candidate.rows.front();
            timing.unmatched.push_back(
                {candidate.log->name, first.line, candidate.rows.back()->line,
                 candidate.rows.size(), first.field(logColumn("run_start")),
                 first.field(logColumn("subject")), first.field(logColumn("results_file"))});
        }
    }
    return timing;
}

} // namespace sonmira::report
