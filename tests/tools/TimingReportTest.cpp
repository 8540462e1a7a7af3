// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/report/FigurePicture.h"
#include "tools/report/ReportCommand.h"
#include "tools/report/TimingLog.h"
#include "tools/report/TimingMatch.h"

#include "tests/support/ReadFile.h"
#include "tests/support/TempFolder.h"
#include "tests/tools/CommandOutcome.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace sonmira::report {
namespace {

// timed.dat holds Anna, Ben and Cleo; timing.tsv logs Anna and Ben (Ben's trial 3 on a broken
// line 13) and two rows of a run of Dora that no block holds; Cleo's log has no seed column
// and CR LF line ends; untimed.dat's Eve has no log.
const std::string kFolder = std::string(SONMIRA_TOOLS_FIXTURES) + "/timing/";
const std::string kTimed = kFolder + "timed.dat";
const std::string kUntimed = kFolder + "untimed.dat";
const std::string kLog = kFolder + "timing.tsv";
const std::string kLogWithoutSeed = kFolder + "timing-without-seed-crlf.tsv";

// Runs the report command on the given arguments and returns what it wrote to out and err together
// with its status.
testing::Outcome report(const std::vector<std::string>& arguments) {
    return testing::outcomeOf(
        [&](std::ostream& out, std::ostream& err) { return runReport(arguments, out, err); });
}

// Splits at '\n' only, so a line of a CR LF file keeps its '\r', as the CSV rows below are
// compared.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        result.push_back(line);
    }
    return result;
}

// Splits at any whitespace, so the cells of a printed table come apart however wide they are
// padded.
std::vector<std::string> words(const std::string& line) {
    std::istringstream stream(line);
    std::vector<std::string> result;
    for (std::string word; stream >> word;) {
        result.push_back(word);
    }
    return result;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The response-time table: (run, outcome) to n, median, Q1, Q3, IQR.
std::map<std::pair<std::string, std::string>, std::vector<double>>
timeTable(const std::string& out) {
    std::map<std::pair<std::string, std::string>, std::vector<double>> table;
    const std::vector<std::string> all = lines(out);
    auto line = std::find_if(all.begin(), all.end(), [](const std::string& l) {
        return contains(l, "Outcome") && contains(l, "IQR");
    });
    std::string run;
    for (++line; line != all.end() && line->rfind("  ", 0) == 0; ++line) {
        std::vector<std::string> cells = words(*line);
        // A run's first row starts with its number (or "all") and the subject, one word here.
        if (cells.front() == "all") {
            run = "all";
            cells.erase(cells.begin(), cells.begin() + 3); // "all (trials pooled)"
        } else if (std::isdigit(static_cast<unsigned char>(cells.front()[0]))) {
            run = cells.front();
            cells.erase(cells.begin(), cells.begin() + 2);
        }
        // For example a line left as correct rejection 3 410.10 399.33 432.55 33.23 has seven
        // words, so the first two form the outcome.
        const std::size_t figures = cells.size() - 5;
        std::string outcome;
        for (std::size_t i = 0; i < figures; ++i) {
            outcome += (i ? " " : "") + cells[i];
        }
        std::vector<double> values;
        for (std::size_t i = figures; i < cells.size(); ++i) {
            // A dash, printed where there is no figure, is read as -1e9 so the cases can ask for
            // it as a number.
            values.push_back(cells[i] == "-" ? -1e9 : std::stod(cells[i]));
        }
        table[{run, outcome}] = values;
    }
    return table;
}

// Medians and quartiles recomputed apart, with Python's statistics.quantiles(method=
// "inclusive"), R's type 7, from the fixture's rt_offset_ms.
TEST(TimingReport, MediansAndQuartilesPerOutcomeOfEachRunAndPooled) {
    const testing::Outcome outcome = report({kTimed, kLog, kLogWithoutSeed});
    const auto table = timeTable(outcome.out);
    struct Case {
        const char* run;
        const char* outcome;
        std::vector<double> figures; // n, median, Q1, Q3, IQR
    };
    // Quartiles follow type 7: for run 1's three hits 298, 301.25 and 350.75, Q1 lies halfway
    // between the first two at 299.625 and Q3 halfway between the last two at 326, an IQR of
    // 26.375. With n at 0 every other figure is a dash.
    const Case cases[] = {
        {"1", "hit", {3, 301.25, 299.625, 326.0, 26.375}},
        {"1", "miss", {1, 700.30, 700.30, 700.30, 0}},
        {"1", "false alarm", {1, 620.40, 620.40, 620.40, 0}},
        {"1", "correct rejection", {3, 410.10, 399.325, 432.55, 33.225}},
        // Ben's third trial lost its log row; his last went unanswered.
        {"2", "hit", {2, 262.75, 256.375, 269.125, 12.75}},
        {"2", "miss", {1, -120.25, -120.25, -120.25, 0}},
        {"2", "false alarm", {2, 500.25, 494.375, 506.125, 11.75}},
        {"2", "correct rejection", {1, 333.33, 333.33, 333.33, 0}},
        {"3", "false alarm", {0, -1e9, -1e9, -1e9, -1e9}},
        {"3", "correct rejection", {2, 370.0, 365.0, 375.0, 10.0}},
        {"all", "hit", {6, 299.625, 281.125, 338.375, 57.25}},
        {"all", "miss", {3, 610.0, 244.875, 655.15, 410.275}},
        {"all", "false alarm", {3, 512.0, 500.25, 566.2, 65.95}},
        {"all", "correct rejection", {6, 384.275, 365.0, 404.7125, 39.7125}},
    };
    for (const Case& c : cases) {
        const auto row = table.find({c.run, c.outcome});
        ASSERT_NE(row, table.end()) << c.run << ' ' << c.outcome << '\n' << outcome.out;
        ASSERT_EQ(row->second.size(), 5u);
        // n is a count and compared exactly; the other figures are printed to two decimals, so
        // they may stray from the exact values by half a hundredth, within 0.0051.
        EXPECT_EQ(row->second[0], c.figures[0]) << c.run << ' ' << c.outcome;
        for (std::size_t i = 1; i < 5; ++i) {
            // Printed to two decimals.
            EXPECT_NEAR(row->second[i], c.figures[i], 0.0051) << c.run << ' ' << c.outcome;
        }
    }
    EXPECT_EQ(table.count({"4", "hit"}), 0u) << "untimed.dat was not given";
}

TEST(TimingReport, ATimingLinePerRunAndPooled) {
    const testing::Outcome outcome = report({kTimed, kLog, kLogWithoutSeed});
    // Each run's line names the log its rows came from. The All line adds up the runs: 16 + 14 + 8
    // = 38 sounds and 8 + 7 + 4 = 19 gaps, of which 8 + 6 + 4 = 18 are exact.
    EXPECT_TRUE(contains(outcome.out, "  Run 1 (" + kLog +
                                          "): 16 sounds, 8 gaps exact to the frame, 1 late, "
                                          "0 underruns\n"))
        << outcome.out;
    EXPECT_TRUE(contains(outcome.out, "  Run 2 (" + kLog +
                                          "): 14 sounds, 6 of 7 gaps exact to the frame, 0 late, "
                                          "2 underruns; 1 of 8 trials without a log row\n"))
        << outcome.out;
    EXPECT_TRUE(contains(outcome.out, "  Run 3 (" + kLogWithoutSeed +
                                          "): 8 sounds, 4 gaps exact to the frame, 0 late, 0 "
                                          "underruns\n"))
        << outcome.out;
    EXPECT_TRUE(contains(outcome.out, "  All: 38 sounds, 18 of 19 gaps exact to the frame, "
                                      "1 late, 2 underruns\n"))
        << outcome.out;
}

TEST(TimingReport, NamesLogRowsWithoutABlockBlocksWithoutLogAndBrokenLines) {
    const testing::Outcome outcome = report({kTimed, kUntimed, kLog, kLogWithoutSeed});
    EXPECT_EQ(outcome.status, 1) << "a log line was left out";
    EXPECT_EQ(outcome.err, kLog + ":13: expected 26 tab-separated fields as the header names, "
                                  "found 25; line left out\n");
    EXPECT_TRUE(contains(outcome.out, "Runs without a timing log:\n  Run 4 (" + kUntimed +
                                          ", line 1), subject \"Eve\": no log rows match it\n"))
        << outcome.out;
    EXPECT_TRUE(contains(outcome.out, "Log rows that match no results block (left out):\n  " +
                                          kLog +
                                          ":18-19: 2 rows of the run started "
                                          "2026-12-17T10:02:11.000+01:00, subject \"Dora\", "
                                          "results file \"timed.dat\"\n"))
        << outcome.out;
    // The rest is analysed: Eve's run stays in the run table.
    EXPECT_TRUE(contains(outcome.out, "Study: 2 results files, 4 runs")) << outcome.out;
}

TEST(TimingReport, LogsWithoutResultsFilesAreAllNamed) {
    // Given only a log there is no run to match, so its run is listed as left out; that alone
    // leaves the status at 0.
    const testing::Outcome outcome = report({kLogWithoutSeed});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(contains(outcome.out, "Study: 0 results files, 0 runs")) << outcome.out;
    EXPECT_TRUE(contains(outcome.out, "none: no run of the results files has log rows"));
    EXPECT_TRUE(contains(outcome.out, "  All: 0 sounds, 0 gaps exact to the frame"));
    EXPECT_TRUE(contains(outcome.out, kLogWithoutSeed + ":2-5: 4 rows of the run started "
                                                        "2026-12-18T08:00:00.000+01:00, subject "
                                                        "\"Cleo\", results file \"./timed.dat\""))
        << outcome.out;
}

// Per subject, the median of the correct answers; across subjects as the other figures.
// Anna 369.65 (hits and rejections 298, 301.25, 350.75, 388.55, 410.1, 455), Ben 275.5,
// Cleo 380; mean 341.7167, SD 57.5783, SE 33.2429, t(0.975, 2) = 4.302653.
TEST(TimingReport, SubjectsGetTheMedianOfTheirCorrectAnswersAndTheMeanAcrossThem) {
    const testing::Outcome outcome = report({kTimed, kUntimed, kLog, kLogWithoutSeed});
    const std::vector<std::string> all = lines(outcome.out);
    // Returns the words of the first line that starts with the given text, or none. The space
    // after each name keeps it from matching a longer name.
    const auto rowOf = [&](const std::string& start) {
        const auto line = std::find_if(
            all.begin(), all.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
        return line == all.end() ? std::vector<std::string>{} : words(*line);
    };
    EXPECT_EQ(rowOf("  Subject").back(), "correct");
    EXPECT_EQ(rowOf("  Anna ").back(), "369.65");
    EXPECT_EQ(rowOf("  Ben ").back(), "275.50");
    EXPECT_EQ(rowOf("  Cleo ").back(), "380.00");
    EXPECT_EQ(rowOf("  Eve ").back(), "-");
    // n counts the three subjects with a figure; Eve's dash is not counted. The interval is
    // 341.7167 plus or minus 4.302653 times 33.2429, that is 143.03, giving 198.68 to 484.75.
    EXPECT_EQ(rowOf("  RT correct (ms)"),
              (std::vector<std::string>{"RT", "correct", "(ms)", "3", "341.72", "57.58", "33.24",
                                        "[198.68,", "484.75]"}));
}

// Reads the whole file and splits it with lines, so each row keeps the '\r' of its CR LF end.
std::vector<std::string> csvRows(const std::string& path) {
    return lines(testing::readFile(path));
}

TEST(TimingReport, TheTrialTableGainsTheLogsColumns) {
    const testing::TempFolder folder;
    const testing::Outcome outcome =
        report({kTimed, kUntimed, kLog, kLogWithoutSeed, "--trials", folder / "trials.csv"});
    const std::vector<std::string> rows = csvRows(folder / "trials.csv");
    // One header row, then one row per trial in file order: 8 for Anna, 8 for Ben, 4 for Cleo and
    // 2 for Eve, so rows[12] is Ben's num 3 and rows[18] one of Cleo's.
    ASSERT_EQ(rows.size(), 1u + 8 + 8 + 4 + 2);
    EXPECT_EQ(
        rows[0],
        "file,run,subject,num,repetition,pair,order,stim1,stim2,response,same_pair,"
        "correct,run_start,results_file,parameter_file,parameter_sha256,"
        "program_version,seed,device,device_rate,volume_percent,rep,first_sound,"
        "second_sound,first_onset_ms,second_onset_ms,gap_frames,isi_frames,late,"
        "underruns,other_streams,response_ms,rt_onset_ms,rt_offset_ms,phase,break_before_ms\r");
    // Anna's first trial gets the results columns, then the log's; phase and break_before_ms stay
    // empty because this log has no such columns.
    EXPECT_EQ(rows[1], kTimed +
                           ",1,Anna,0,1,2,0,b.wav,b.wav,1,1,0,2026-12-17T09:14:03.125+01:00,"
                           "timed.dat,study.ini," +
                           std::string("3b0c4f2a3b0c4f2a3b0c4f2a3b0c4f2a3b0c4f2a3b0c4f2a3b0c4f2a"
                                       "3b0c4f2a") +
                           ",0.1.0,18446744073709551557,alsa_output.pci-0000_00_1f.3.analog-"
                           "stereo,44100,72,1,b.wav,b.wav,1000.00,2000.00,22050,22050,0,0,,"
                           "3120.40,1120.40,620.40,,\r")
        << "a log from before the phase column";
    // A trial without a log row gets one empty cell for each of the 24 log columns in the header.
    const std::string noLog(24, ',');
    // Ben's trial 3, whose log line is broken, and Eve's trials have none.
    EXPECT_EQ(rows[12], kTimed + ",2,Ben,3,1,3,1,b.wav,a.wav,1,0,1" + noLog + "\r");
    EXPECT_EQ(rows.back(), kUntimed + ",4,Eve,1,1,0,0,a.wav,a.wav,0,1,1" + noLog + "\r");
    // Cleo's log has no seed column: the cell stays empty.
    EXPECT_TRUE(contains(rows[18], ",0.1.0,,alsa_output")) << rows[18];
}

// timed.dat with both logs, read and matched as the report does.
struct TimedStudy {
    // Builds the files, logs and timing the report builds for timed.dat with both logs. Both names
    // are logs, so readTimingLogIfLog's result is dereferenced directly. Copying is deleted, so
    // each test constructs its own in place.
    TimedStudy() {
        files.push_back({kTimed, readResultsFile(kTimed)});
        for (const std::string& name : {kLog, kLogWithoutSeed}) {
            logs.push_back({name, *readTimingLogIfLog(name)});
        }
        timing = matchTiming(studyRuns(files), logs);
    }
    TimedStudy(const TimedStudy&) = delete;
    TimedStudy& operator=(const TimedStudy&) = delete;

    std::vector<StudyFile> files;
    std::vector<TimingLogFile> logs;
    StudyTiming timing;
};

// The second panel, only with logs, on the proportions' x axis.
TEST(TimingReport, TheFigureGainsAPanelOfTheMedianTimePerPair) {
    const TimedStudy study;
    // Without timing the model has no second panel. With it, the title counts 3 subjects and 3
    // logged runs, since untimed.dat is not among the files.
    EXPECT_FALSE(figureModel(study.files, nullptr, FigureRuns::Included).times);
    const FigureModel model = figureModel(study.files, &study.timing, FigureRuns::Included);
    ASSERT_TRUE(model.times);
    const FigurePanel& times = *model.times;
    EXPECT_EQ(times.title, "Median response time per pair, all answers: 3 subjects, 3 logged runs");
    // The caption gives the report's mean and interval of the correct answers to one decimal, so
    // 484.7493 becomes 484.7.
    EXPECT_EQ(times.caption, "Mean of 3 subjects' median RT of correct answers: 341.7 ms [198.7, "
                             "484.7] (95% t-interval)");
    EXPECT_EQ(times.notes.back(),
              "points: medians of every answered, logged trial (hits, misses, false alarms and "
              "correct rejections); the caption: correct answers only");
    // The times panel uses the proportions panel's x axis, slot for slot.
    ASSERT_EQ(times.axis.size(), model.study->axis.size());
    for (std::size_t i = 0; i < times.axis.size(); ++i) {
        EXPECT_EQ(times.axis[i].label, model.study->axis[i].label);
    }
    EXPECT_EQ(times.low, -1000);
    EXPECT_EQ(times.high, 1500);
    EXPECT_EQ(times.step, 500);
    EXPECT_EQ(times.yTitle, "median RT (ms)");
    EXPECT_FALSE(times.joined);
    // a,a: medians 399.325 (Anna), 512 (Ben), 380 (Cleo).
    ASSERT_EQ(times.subjects.size(), 3u);
    EXPECT_DOUBLE_EQ(*times.subjects[0].values[0], 399.325);
    EXPECT_DOUBLE_EQ(*times.subjects[1].values[0], 512);
    EXPECT_DOUBLE_EQ(*times.subjects[2].values[0], 380);
    // The mean at slot 0 averages the three medians: (399.325 + 512 + 380) / 3 = 430.44166.
    EXPECT_NEAR(*times.mean.values[0], 430.44166, 1e-4);
    EXPECT_EQ(model.runs.size(), 3u);
}

// Beside the proportions on a slide, below them in a column and on a page; the PNG stays
// 1920 x 1080 with both.
TEST(TimingReport, ThePictureHoldsBothPanels) {
    const TimedStudy study;
    // At each figure size the proportions are the first data area and the response times the last,
    // in panel 1.
    const FigureModel model = figureModel(study.files, &study.timing, FigureRuns::Left);
    for (const auto& [name, size] : figureSizeNames()) {
        const Drawing drawing = drawFigure(model, size);
        const DataArea& proportions = drawing.areas.front();
        const DataArea& times = drawing.areas.back();
        EXPECT_EQ(times.panel, 1u) << name;
        // On a slide the two panels sit side by side with the same top and bottom in a drawing 540
        // high. At the other sizes the times panel lies below.
        if (size == FigureSize::Slide) {
            EXPECT_GT(times.rect.left(), proportions.rect.right()) << name;
            EXPECT_DOUBLE_EQ(times.rect.top(), proportions.rect.top()) << name;
            EXPECT_DOUBLE_EQ(times.rect.bottom(), proportions.rect.bottom()) << name;
            EXPECT_DOUBLE_EQ(drawing.size.height(), 540) << name;
        } else {
            EXPECT_GT(times.rect.top(), proportions.rect.bottom()) << name;
        }
        EXPECT_LE(times.rect.right(), drawing.size.width()) << name;
    }
    const testing::TempFolder folder;
    // The PNG written by --plot is 1080 high, twice the slide's 540, so each mark's centre is
    // doubled to find its pixel.
    report({kTimed, kLog, kLogWithoutSeed, "--plot", folder / "study.png"});
    const QImage image(QString::fromStdString(folder / "study.png"), "PNG");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 1920);
    EXPECT_EQ(image.height(), 1080);
    const Drawing drawing = drawFigure(model, FigureSize::Slide);
    for (const DrawnMark& mark : drawing.marks) {
        // Marks of panel 1 with a negative series that are not in the legend are the ones the
        // message calls the mean of the medians. The pixel under each must have lightness below
        // 80.
        if (mark.panel == 1 && mark.series < 0 && !mark.legend) {
            EXPECT_LT(image
                          .pixelColor(static_cast<int>(mark.centre.x() * 2),
                                      static_cast<int>(mark.centre.y() * 2))
                          .lightness(),
                      80)
                << "the mean of the medians at slot " << mark.slot;
        }
    }
}

} // namespace
} // namespace sonmira::report

namespace sonmira::report {
namespace {

// The fixture's log as the program writes it now, with practice rows before the test's: the
// practice leaves every figure as it was. Each log beside its results file, whose name the
// rows give relative to the log's folder.
TEST(TimingReport, PracticeRowsAreLeftOutOfEveryFigureAndCounted) {
    // Two folders each get a copy of timed.dat. In a the log is copied as it is; in b the same
    // rows follow two practice rows and carry two more columns.
    const testing::TempFolder folder;
    for (const char* sub : {"a", "b"}) {
        std::filesystem::create_directory(folder / sub);
        std::filesystem::copy_file(kTimed, folder / (std::string(sub) + "/timed.dat"));
    }
    std::filesystem::copy_file(kLog, folder / "a/timing.tsv");
    std::ifstream original(kLog, std::ios::binary);
    std::ofstream withPractice(folder / "b/timing.tsv", std::ios::binary);
    std::string line;
    std::getline(original, line);
    // The header gains phase and break_before_ms, so each row written after it ends with two more
    // cells: its phase and an empty break.
    withPractice << line << "\tphase\tbreak_before_ms\n";
    std::vector<std::string> rows;
    while (std::getline(original, line))
        rows.push_back(line);
    // Copies of the first trial, answered wrongly: counted, they would change Anna's figures.
    std::string practice = rows.front();
    // The cell before 3120.40 holds the response, and the ten characters replaced swap its 1 for a
    // 0.
    practice.replace(practice.find("\t1\t3120.40"), 10, "\t0\t3120.40");
    withPractice << practice << "\tpractice\t\n" << practice << "\tpractice\t\n";
    for (const std::string& row : rows)
        withPractice << row << "\ttest\t\n";
    withPractice.close();

    const testing::Outcome without = report({folder / "a/timed.dat", folder / "a/timing.tsv"});
    const testing::Outcome with = report({folder / "b/timed.dat", folder / "b/timing.tsv"});
    EXPECT_EQ(with.status, without.status);
    std::string expected = without.out;
    const std::string plain = folder / "a/";
    // Each path into folder a in the expected text becomes the path into folder b.
    for (std::size_t at; (at = expected.find(plain)) != std::string::npos;)
        expected.replace(at, plain.size(), folder / "b/");
    // Only the line numbers of the rows after the practice differ.
    expected.replace(expected.find("timing.tsv:18-19:"), 17, "timing.tsv:20-21:");
    EXPECT_EQ(with.out, expected);
    EXPECT_TRUE(contains(without.out, "Timing of the logged runs:\n  Run 1 ("));
    // The practice rows are counted once on err, and err does not mention practice when the log
    // has none.
    EXPECT_TRUE(contains(with.err,
                         folder / "b/timing.tsv" + ": 2 practice rows left out of every figure\n"))
        << with.err;
    EXPECT_FALSE(contains(without.err, "practice"));
}

} // namespace
} // namespace sonmira::report
