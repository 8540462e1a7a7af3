// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "run/TimingLogColumns.h"
#include "run/TrialLoop.h"
#include "tests/run/ScriptedWindow.h"
#include "tests/support/FakeMedia.h"
#include "tests/support/FakeOutput.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace sonmira::run {

inline std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t end; (end = text.find(separator, from)) != std::string::npos;
         from = end + separator.size())
        parts.push_back(text.substr(from, end - from));
    parts.push_back(text.substr(from));
    return parts;
}

// The rows of a timing log after its header line, each by column name. A row without one value
// for every column fails the test.
inline std::vector<std::map<std::string, std::string>> namedRows(const std::string& log) {
    std::vector<std::map<std::string, std::string>> named;
    const std::vector<std::string> lines = split(log, "\n");
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::vector<std::string> values = split(lines[i], "\t");
        EXPECT_EQ(values.size(), timing::kColumns.size()) << lines[i];
        std::map<std::string, std::string> row;
        for (std::size_t c = 0; c < values.size() && c < timing::kColumns.size(); ++c)
            row[std::string(timing::kColumns[c].name)] = values[c];
        named.push_back(std::move(row));
    }
    return named;
}

// The records of a results file: its lines but the header's, without their line ends.
inline std::vector<std::string> recordLines(const std::string& results) {
    std::vector<std::string> kept;
    for (const std::string& line : split(results, "\r\n"))
        if (!line.empty() && line.front() != ';')
            kept.push_back(line);
    return kept;
}

// The trial loop on the fake media, its files in a folder of its own: two pairs twice, a
// 100 ms pause, the subject S1, the run started at 0 on the fake clock.
class TrialLoopRun : public ::testing::Test {
protected:
    TrialLoopRun() {
        m_test.ResultsFileName = m_folder / "out.dat";
        m_test.ParamFileName = m_folder / "params.ini";
        std::ofstream(m_test.ParamFileName, std::ios::binary) << "[nStim]\nnStimuli=2\n";
        m_test.Subject = "S1";
        m_test.Isi = 100;
        m_test.Repeats = 2;
        m_test.Pairs = {{0, "a.wav", "b.wav"}, {1, "c.wav", "c.wav"}};
        m_test.NStimuli = 2;
    }
    TrialLoop loop() {
        TrialLoop made(m_test, m_media, m_media, m_output, m_random, m_answer, m_window);
        made.startedAt(
            RunStart{std::chrono::steady_clock::time_point(), std::chrono::system_clock::now()});
        return made;
    }

    const testing::TempFolder m_folder;
    setup::TestState m_test;
    testing::FakeMedia m_media;
    testing::FakeOutput m_output;
    RandomSource m_random;
    AnswerState m_answer;
    ScriptedWindow m_window{m_answer};
};

} // namespace sonmira::run
