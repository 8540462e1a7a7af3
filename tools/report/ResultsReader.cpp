#include "tools/report/ResultsReader.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace sonmira::report {
namespace {

constexpr std::string_view kSubjectPrefix = ";Subject=";

bool isRunSeparator(std::string_view line) {
    return line.size() > 1 && line.front() == ';' &&
           line.find_first_not_of('-', 1) == std::string_view::npos;
}

std::vector<std::string_view> splitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string_view::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

std::optional<std::int64_t> parseInteger(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

class Parser {
public:
    ResultsContent take() { return std::move(m_content); }

    void line(std::size_t number, std::string_view text) {
        if (!text.empty() && text.back() == '\r') {
            text.remove_suffix(1);
        }
        if (text.empty()) {
            return;
        }
        if (isRunSeparator(text)) {
            startRun(number);
        } else if (text.starts_with(kSubjectPrefix)) {
            subject(number, text.substr(kSubjectPrefix.size()));
        } else if (text.front() != ';') {
            record(number, text);
        }
        // Other header lines (the column names) carry nothing to read.
    }

private:
    void startRun(std::size_t number) {
        m_content.runs.push_back(Run{number, {}, {}});
        m_subjectSeen = false;
    }

    void subject(std::size_t number, std::string_view text) {
        // A subject line without its dashed line, or after records, still begins a run.
        if (m_content.runs.empty() || !m_content.runs.back().records.empty() || m_subjectSeen) {
            startRun(number);
        }
        if (text.starts_with('\t')) {
            text.remove_prefix(1);
        }
        m_content.runs.back().subject = std::string(text);
        m_subjectSeen = true;
    }

    void record(std::size_t number, std::string_view text) {
        const auto fields = splitTabs(text);
        if (fields.size() != 6) {
            problem(number, "expected 6 tab-separated fields (Num Pair Order Stim1 Stim2 "
                            "Response), found " +
                                std::to_string(fields.size()));
            return;
        }
        const auto num = parseInteger(fields[0]);
        const auto pair = parseInteger(fields[1]);
        const auto order = parseInteger(fields[2]);
        const auto response = parseInteger(fields[5]);
        if (!num || *num < 0) {
            return fieldProblem(number, "Num", fields[0], "a trial number from 0");
        }
        if (!pair || *pair < 0) {
            return fieldProblem(number, "Pair", fields[1], "a pair index from 0");
        }
        if (!order || (*order != 0 && *order != 1)) {
            return fieldProblem(number, "Order", fields[2], "0 or 1");
        }
        if (!response || *response < -1 || *response > 1) {
            return fieldProblem(number, "Response", fields[5], "-1, 0 or 1");
        }
        if (m_content.runs.empty()) {
            problem(number, "trial record before the first header block");
            return;
        }
        m_content.runs.back().records.push_back(
            TrialRecord{number, *num, *pair, static_cast<int>(*order), std::string(fields[3]),
                        std::string(fields[4]), static_cast<int>(*response)});
    }

    void fieldProblem(std::size_t number, std::string_view field, std::string_view text,
                      std::string_view expected) {
        problem(number, std::string(field) + " is \"" + std::string(text) + "\", expected " +
                            std::string(expected));
    }

    void problem(std::size_t number, std::string message) {
        m_content.problems.push_back(LineProblem{number, std::move(message)});
    }

    ResultsContent m_content;
    bool m_subjectSeen = false; // the current run already has its subject line
};

} // namespace

ResultsContent parseResults(std::string_view text) {
    Parser parser;
    std::size_t number = 1;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        parser.line(number++, text.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return parser.take();
}

ResultsContent readResultsFile(const std::string& path) {
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
        throw ResultsFileError("cannot read results file \"" + path + "\": it is a folder");
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw ResultsFileError("cannot read results file \"" + path +
                               "\": " + std::strerror(errno));
    }
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) {
        throw ResultsFileError("cannot read results file \"" + path + "\": read error");
    }
    return parseResults(text.str());
}

} // namespace sonmira::report
