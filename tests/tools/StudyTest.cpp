// SPDX-License-Identifier: GPL-3.0-or-later
// sonmira-report over a study of several files. The expected figures are counted by hand
// from the fixture (see the comments) and their d' values were computed apart from this code.
#include "tools/report/Study.h"
#include "tools/report/Bootstrap.h"
#include "tools/report/FigureModel.h"
#include "tools/report/ReportCommand.h"
#include "tools/report/StudyText.h"
#include "tools/report/TrialsCsv.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace sonmira::report {
namespace {

const std::string kStudy = std::string(SONMIRA_TOOLS_FIXTURES) + "/study";

std::vector<StudyFile> studyFixture() {
    std::vector<StudyFile> files;
    for (const std::string name : {"lab1.dat", "lab2.dat"}) {
        files.push_back({name, readResultsFile(kStudy + "/" + name)});
    }
    return files;
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::istringstream stream(text);
    for (std::string part; std::getline(stream, part, separator);) {
        parts.push_back(part);
    }
    return parts;
}

struct ExpectedRun {
    const char* subject;
    int trials;
    int answered;
    double hit;
    double falseAlarm;
    double percentCorrect;
    double differencing;
    double independent;
};

// Pairs 0 (a,a) and 2 (b,b) are same pairs, 1 (a,b) and 3 (b,a) different ones.
const ExpectedRun kRuns[] = {
    // lab1 Anna: "different" to 3 of 4 different and 1 of 4 same pairs; 6 of 8 right.
    {"Anna", 8, 8, 0.75, 0.25, 75.0, 2.574107, 2.103592},
    // lab1 Ben: 4 of 4 (H 1, used as 4.5/5 = 0.9) and 3 of 4; 4 + 1 of 8 right.
    {"Ben", 8, 8, 1.0, 0.75, 62.5, 1.947037, 1.312634},
    // lab2 Anna: 3 of 4 and 0 of 4 (F 0, used as 0.5/5 = 0.1); 7 of 8; one trial unanswered.
    {"Anna", 9, 8, 0.75, 0.0, 87.5, 3.279883, 2.679768},
};

TEST(Study, EachRunsFiguresMatchTheHandCounts) {
    std::ostringstream out;
    writeStudyTsv(out, studyFixture(), BootstrapSettings{}, false);
    const std::vector<std::string> rows = split(out.str(), '\n');
    ASSERT_EQ(rows.size(), 1 + std::size(kRuns)) << out.str();
    const std::vector<std::string> header = split(rows[0], '\t');
    const auto column = [&](const std::vector<std::string>& row, const std::string& name) {
        const auto at = std::find(header.begin(), header.end(), name);
        EXPECT_NE(at, header.end()) << name;
        return row.at(static_cast<std::size_t>(at - header.begin()));
    };
    for (std::size_t i = 0; i < std::size(kRuns); ++i) {
        const ExpectedRun& expected = kRuns[i];
        const std::vector<std::string> row = split(rows[i + 1], '\t');
        ASSERT_EQ(row.size(), header.size()) << rows[i + 1];
        EXPECT_EQ(column(row, "run"), std::to_string(i + 1));
        EXPECT_EQ(column(row, "file"), i < 2 ? "lab1.dat" : "lab2.dat");
        EXPECT_EQ(column(row, "subject"), expected.subject);
        EXPECT_EQ(std::stoi(column(row, "trials")), expected.trials) << i;
        EXPECT_EQ(std::stoi(column(row, "answered")), expected.answered) << i;
        EXPECT_NEAR(std::stod(column(row, "H")), expected.hit, 1e-6) << i;
        EXPECT_NEAR(std::stod(column(row, "F")), expected.falseAlarm, 1e-6) << i;
        EXPECT_NEAR(std::stod(column(row, "percent_correct")), expected.percentCorrect, 1e-3);
        EXPECT_NEAR(std::stod(column(row, "dprime_differencing")), expected.differencing, 1e-5);
        EXPECT_NEAR(std::stod(column(row, "dprime_independent")), expected.independent, 1e-5);
        const double low = std::stod(column(row, "dprime_differencing_low"));
        const double high = std::stod(column(row, "dprime_differencing_high"));
        EXPECT_LE(low, expected.differencing) << i;
        EXPECT_GE(high, expected.differencing) << i;
    }
}

// All 24 answered trials together: 10 of 12 different and 4 of 12 same pairs "different".
TEST(Study, PoolsEveryAnsweredTrialOfEveryFile) {
    const std::vector<StudyFile> files = studyFixture();
    const RunSummary pooled = summarise(pooledRun(studyRuns(files)));
    EXPECT_EQ(pooled.answered, 24);
    EXPECT_NEAR(*pooled.hitRate, 10.0 / 12.0, 1e-12);
    EXPECT_NEAR(*pooled.falseAlarmRate, 4.0 / 12.0, 1e-12);
    EXPECT_NEAR(*pooled.percentCorrect, 75.0, 1e-12);
    EXPECT_NEAR(pooled.sensitivity->differencing.dPrime, 2.725580, 1e-5);
    EXPECT_NEAR(pooled.sensitivity->independentObservation, 2.151583, 1e-5);

    std::ostringstream out;
    writeStudyText(out, files, BootstrapSettings{7, 500}, false);
    EXPECT_NE(out.str().find("Study: 2 results files, 3 runs"), std::string::npos) << out.str();
    const std::string text = out.str();
    const std::size_t pooledRow = text.find("\n  all ");
    ASSERT_NE(pooledRow, std::string::npos) << text;
    const std::string row = text.substr(pooledRow + 1, text.find('\n', pooledRow + 1) - pooledRow);
    EXPECT_NE(row.find("(trials pooled)      25        24"), std::string::npos) << row;
    EXPECT_NE(row.find("0.833  0.333  75.0  2.73 ["), std::string::npos) << row;
    EXPECT_NE(out.str().find("500 resamples"), std::string::npos);
    EXPECT_NE(out.str().find("seed 7."), std::string::npos);
    // The details of the second file keep the run numbers of the table.
    EXPECT_NE(text.find("Results file: lab2.dat, 1 run\n\nRun 3 (line 1), subject \"Anna\""),
              std::string::npos)
        << text;
}

// lab1 Anna, repetition 1 (Num 0-3): 2 of 2 different (used as 2.5/3) and 1 of 2 same;
// repetition 2 (Num 4-7): 1 of 2 and 0 of 2 (used as 0.5/3).
TEST(Study, SplitsARunIntoRepetitionsByNum) {
    const std::vector<StudyFile> files = studyFixture();
    const report::Run& anna = files[0].content.runs[0];
    EXPECT_EQ(pairsPerRepetition(anna), 4);
    const std::vector<RepetitionSummary> repetitions = summariseRepetitions(anna);
    ASSERT_EQ(repetitions.size(), 2u);
    EXPECT_EQ(*repetitions[0].summary.hitRate, 1.0);
    EXPECT_EQ(*repetitions[0].summary.falseAlarmRate, 0.5);
    EXPECT_NEAR(repetitions[0].summary.sensitivity->differencing.dPrime, 2.257922, 1e-5);
    EXPECT_EQ(*repetitions[1].summary.hitRate, 0.5);
    EXPECT_EQ(*repetitions[1].summary.falseAlarmRate, 0.0);
    EXPECT_NEAR(repetitions[1].summary.sensitivity->differencing.dPrime, 1.945564, 1e-5);
    EXPECT_NEAR(repetitions[1].summary.sensitivity->independentObservation, 1.717180, 1e-5);

    // The stopped lab2 run: its ninth trial opens a third repetition without an answer.
    const auto stopped = summariseRepetitions(files[1].content.runs[0]);
    ASSERT_EQ(stopped.size(), 3u);
    EXPECT_EQ(stopped[2].summary.trials, 1);
    EXPECT_EQ(stopped[2].summary.answered, 0);
}

TEST(Bootstrap, TheSameSeedGivesTheSameIntervalAndAnotherSeedAnother) {
    const AnswerCount different{40, 30};
    const AnswerCount same{40, 12};
    const BootstrapSettings settings{12345, 1000};
    const auto first = bootstrapDPrime(different, same, settings, 3);
    const auto again = bootstrapDPrime(different, same, settings, 3);
    ASSERT_TRUE(first && again);
    EXPECT_EQ(first->differencing.low, again->differencing.low);
    EXPECT_EQ(first->differencing.high, again->differencing.high);
    EXPECT_EQ(first->independentObservation.low, again->independentObservation.low);
    EXPECT_EQ(first->independentObservation.high, again->independentObservation.high);

    const auto otherSeed = bootstrapDPrime(different, same, {54321, 1000}, 3);
    const auto otherRun = bootstrapDPrime(different, same, settings, 4);
    EXPECT_NE(otherSeed->differencing.low, first->differencing.low);
    EXPECT_NE(otherRun->differencing.low, first->differencing.low);

    // H 0.75 and F 0.3 give d' 2.33 (differencing); 40 trials of each kind leave it well inside.
    EXPECT_LT(first->differencing.low, 2.0);
    EXPECT_GT(first->differencing.high, 2.6);
    EXPECT_LT(first->differencing.high - first->differencing.low, 3.0);
}

TEST(Bootstrap, NeedsAnswersToBothKindsOfPair) {
    EXPECT_FALSE(bootstrapDPrime({0, 0}, {4, 1}, {}, 1));
    EXPECT_FALSE(bootstrapDPrime({4, 1}, {0, 0}, {}, 1));
}

// Two reports of the same files print the same intervals.
TEST(Bootstrap, TheReportIsReproducible) {
    const auto once = [] {
        std::ostringstream out;
        std::ostringstream err;
        runReport({"--seed", "99", kStudy + "/lab1.dat", kStudy + "/lab2.dat"}, out, err);
        return out.str();
    };
    const std::string first = once();
    EXPECT_EQ(first, once());
    EXPECT_NE(first.find("seed 99"), std::string::npos);
}

TEST(TrialsCsv, OneRowPerTrialWithAHeader) {
    std::ostringstream out;
    writeTrialsCsv(out, studyFixture());
    const std::vector<std::string> rows = split(out.str(), '\n');
    ASSERT_EQ(rows.size(), 1u + 8 + 8 + 9);
    EXPECT_EQ(rows[0], "file,run,subject,num,repetition,pair,order,stim1,stim2,response,same_pair,"
                       "correct\r");
    // lab1 Anna's first trial: pair 2 (b,b) answered "different", a false alarm.
    EXPECT_EQ(rows[1], "lab1.dat,1,Anna,0,1,2,0,b.wav,b.wav,1,1,0\r");
    // Ben's sixth trial, in his second repetition.
    EXPECT_EQ(rows[14], "lab1.dat,2,Ben,5,2,2,1,b.wav,b.wav,1,1,0\r");
    // The unanswered last trial of lab2 has no "correct".
    EXPECT_EQ(rows.back(), "lab2.dat,3,Anna,8,3,1,0,a.wav,b.wav,-1,0,\r");
}

TEST(TrialsCsv, QuotesFieldsByRfc4180) {
    struct Case {
        const char* text;
        const char* field;
    };
    const Case cases[] = {
        {"plain.wav", "plain.wav"},
        {"a,b.wav", "\"a,b.wav\""},
        {"say \"hi\".wav", "\"say \"\"hi\"\".wav\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {" blank ", " blank "},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(csvField(c.text), c.field) << c.text;
    }
    std::ostringstream out;
    writeTrialsCsv(out, {{"o'dd, file.dat", parseResults(";---\n;Subject=\tSmith, \"J\"\n"
                                                         "0\t0\t0\tx,1\tx,1\t0\n")}});
    EXPECT_NE(out.str().find("\r\n\"o'dd, file.dat\",1,\"Smith, \"\"J\"\"\",0,1,0,0,\"x,1\","
                             "\"x,1\",0,1,1\r\n"),
              std::string::npos)
        << out.str();
}

// The plot shows each subject (Anna's two runs as one) and the mean across subjects, not the
// pooled trials.
TEST(StudyPlot, OneSeriesPerSubjectAndTheMeanAcrossThem) {
    const FigureModel model = figureModel(studyFixture(), nullptr, FigureRuns::Included);
    ASSERT_TRUE(model.study);
    ASSERT_EQ(model.study->subjects.size(), 2u);
    EXPECT_EQ(model.study->subjects[0].label, "Anna (runs 1, 3)");
    EXPECT_EQ(model.study->mean.label, "mean of 2 subjects");
    // Then the three runs' own figures.
    ASSERT_EQ(model.runs.size(), 3u);
    EXPECT_EQ(model.runs[2].title, "Run 3 (lab2.dat, line 1), subject \"Anna\"");
}

} // namespace
} // namespace sonmira::report
