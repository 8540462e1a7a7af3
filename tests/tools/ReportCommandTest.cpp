// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/report/ReportCommand.h"
#include "run/TimingLogFormat.h"
#include "tests/support/TempFolder.h"
#include "tools/report/InputFile.h"
#include "tools/report/ReportText.h"
#include "tools/report/ResultsReader.h"

#include "tests/support/ReadFile.h"
#include "tests/tools/CommandOutcome.h"

#include <gtest/gtest.h>

#include <QImage>

#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sonmira::report {
namespace {

// The fixture holds two runs, the second stopped before its end, and one malformed line; the tests
// below match its exact report text, line numbers and counts.
const std::string kFixture =
    std::string(SONMIRA_TOOLS_FIXTURES) + "/two-runs-second-stopped-one-malformed.dat";

using testing::Outcome;

// Runs the report command on the arguments as given and returns its exit status together with
// everything it wrote to standard output and to standard error.
Outcome report(const std::vector<std::string>& arguments) {
    return testing::outcomeOf(
        [&](std::ostream& out, std::ostream& err) { return runReport(arguments, out, err); });
}

// The report text is checked piece by piece with this substring test, so changes elsewhere in the
// layout do not fail a test.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Splits at '\n' with getline; a final newline adds no empty element, so "a\nb\n" gives two lines,
// which the row count of the tab-separated test relies on.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        result.push_back(line);
    }
    return result;
}

TEST(ReportCommand, ReportsBothRunsAndTheMalformedLine) {
    const Outcome outcome = report({kFixture});
    // Status 1 means the report was written but some of the input was left out, here the fixture's
    // malformed 18th line; refused arguments and unreadable files give 2 instead.
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, kFixture +
                               ":18: expected 6 tab-separated fields (Num Pair Order Stim1 Stim2 "
                               "Response), found 5; line left out\n");
    const std::string& out = outcome.out;
    EXPECT_TRUE(contains(out, "2 runs, 1 line left out")) << out;
    EXPECT_TRUE(contains(out, "Run 1 (line 1), subject \"Anna\"")) << out;
    EXPECT_TRUE(contains(out, "End:                  complete")) << out;
    // In the first run, 3 "different" answers out of 4 different pairs give H = 0.750, and 1 out
    // of 4 same pairs gives F = 0.250. That leaves 3 correct rejections, so percent correct is (3
    // + 3) / 8 = 75.0.
    EXPECT_TRUE(contains(out, "Hit rate H:           0.750  (3 of 4 different pairs")) << out;
    EXPECT_TRUE(contains(out, "False-alarm rate F:   0.250  (1 of 4 same pairs")) << out;
    EXPECT_TRUE(contains(out, "Percent correct:      75.0")) << out;

    EXPECT_TRUE(contains(out, "Run 2 (line 12), subject \"Ben Okafor\"")) << out;
    // The second run's unanswered trial has response -1, and it is reported as the reason the run
    // stopped early.
    EXPECT_TRUE(contains(out, "Unanswered (-1):      1")) << out;
    EXPECT_TRUE(contains(out, "stopped early: 1 trial without an answer")) << out;
    // Both rates of the second run are printed with their log-linear corrected values, the hit
    // rate as 0.875 and the false-alarm rate as 0.250.
    EXPECT_TRUE(contains(out, "corrected to 0.875 (log-linear")) << out;
    EXPECT_TRUE(contains(out, "corrected to 0.250 (log-linear")) << out;
}

TEST(ReportCommand, AddsAPairTablePerRun) {
    // With --pairs each run gets a table. Pair 1 has both of its trials answered and shows the
    // rate 1.000. Pair 2 has its only trial unanswered and shows "-" instead of a rate, because
    // there is nothing to divide by.
    const Outcome outcome = report({"--pairs", kFixture});
    EXPECT_TRUE(contains(outcome.out, "Pair  Stim1  Stim2  Kind       Trials  Answered"))
        << outcome.out;
    EXPECT_TRUE(contains(outcome.out, "\n     1  a.wav  b.wav  different       2         2"
                                      "           1.000\n"))
        << outcome.out;
    EXPECT_TRUE(contains(outcome.out, "\n     2  c.wav  c.wav  same            1         0"
                                      "               -\n"))
        << outcome.out;
}

TEST(ReportCommand, WritesTabSeparatedTablesOfEqualWidth) {
    // Options are accepted after the file name as well as before it.
    const Outcome outcome = report({kFixture, "--tsv", "--pairs"});
    const std::vector<std::string> rows = lines(outcome.out);
    // Header, two runs, a blank line, header, four pairs in each run.
    ASSERT_EQ(rows.size(), 3u + 1u + 1u + 8u) << outcome.out;
    const auto columns = [](const std::string& row) {
        return std::count(row.begin(), row.end(), '\t');
    };
    // Rows 1 and 2 are the run rows and are matched against header row 0. Row 3 is the blank
    // separator and is skipped. Every row from 5 on is a pair row and is matched against its
    // header in row 4.
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(columns(rows[i]), columns(rows[0])) << rows[i];
    }
    for (std::size_t i = 5; i < rows.size(); ++i) {
        EXPECT_EQ(columns(rows[i]), columns(rows[4])) << rows[i];
    }
    // The tab-separated output gives rates with six decimals, 0.750000, where the text report
    // gives 0.750.
    EXPECT_TRUE(rows[1].starts_with("1\t1\tAnna\t8\t8\t0\tcomplete\t4\t3\t0.750000\t")) << rows[1];
    // The stopped run's row spells out how it ended and which correction was used as plain words,
    // not codes.
    EXPECT_TRUE(contains(rows[2], "\tstopped\t")) << rows[2];
    EXPECT_TRUE(contains(rows[2], "\tlog-linear\t")) << rows[2];
}

TEST(ReportCommand, WritesThePlot) {
    const testing::TempFolder folder;
    const std::string plot = folder / "plot.svg";
    const Outcome outcome = report({kFixture, "--plot", plot});
    // The malformed line still sets status 1 while the plot is written in full.
    EXPECT_EQ(outcome.status, 1);
    const std::string svg = testing::readFile(plot);
    // The plot's format follows the file's extension, here SVG.
    EXPECT_TRUE(svg.starts_with("<?xml")) << svg;
    EXPECT_TRUE(svg.ends_with("</svg>\n"));
}

// The picture's size as --size asks, the slide's by default: PNG pixels and PDF points.
TEST(ReportCommand, DrawsThePlotAtTheSizeAsked) {
    const testing::TempFolder folder;
    const std::string study = std::string(SONMIRA_TOOLS_FIXTURES) + "/study/";
    struct Case {
        std::vector<std::string> size;
        int pngWidth;
        int pngHeight; // 0: as tall as the figure needs
        std::string pdfWidth;
    };
    // The expected numbers give 144 pixels per inch for the slide (960 pt × 2 = 1920 px) and 600
    // for column and page (252 pt is 3.5 in, so 2100 px; 518 pt × 600 / 72 ≈ 4317 px). "PAGE" in
    // capitals is accepted, just as "poster" is refused further down.
    const Case cases[] = {
        {{}, 1920, 1080, "960.000000 540.000000"},
        {{"--size", "slide"}, 1920, 1080, "960.000000 540.000000"},
        {{"--size", "column"}, 2100, 0, "252.000000"},
        {{"--size", "PAGE"}, 4317, 0, "518.000000"},
    };
    for (const Case& c : cases) {
        // The output path sits at index 4 so that it can be swapped for the PDF path below while
        // every other argument stays the same; the extension ".PNG" in capitals still selects PNG.
        std::vector<std::string> arguments{study + "lab1.dat", study + "lab2.dat",
                                           study + "lab3.dat", "--plot", folder / "study.PNG"};
        arguments.insert(arguments.end(), c.size.begin(), c.size.end());
        ASSERT_EQ(report(arguments).status, 0) << c.pdfWidth;
        const QImage image(QString::fromStdString(folder / "study.PNG"), "PNG");
        EXPECT_EQ(image.width(), c.pngWidth);
        if (c.pngHeight > 0) {
            EXPECT_EQ(image.height(), c.pngHeight);
        }
        arguments[4] = folder / "study.pdf";
        ASSERT_EQ(report(arguments).status, 0);
        const std::string pdf = testing::readFile(folder / "study.pdf");
        EXPECT_TRUE(pdf.starts_with("%PDF-"));
        // The MediaBox gives the width first; only the slide case has a fixed height, so the width
        // alone is matched for every case.
        EXPECT_TRUE(contains(pdf, "/MediaBox [0 0 " + c.pdfWidth)) << c.pdfWidth;
    }
}

TEST(ReportCommand, SaysWhenARunHasNoTrials) {
    std::ostringstream out;
    // A header with no record parses to one run with no trials. The report must say so and print
    // "-" for the rates that need answers instead of dividing by zero.
    writeTextReport(out, "header-only.dat", parseResults(";---\r\n;Subject=\tC\r\n"), false);
    EXPECT_TRUE(
        contains(out.str(), "no trials (repeats 0, or the run ended before its first trial)"))
        << out.str();
    EXPECT_TRUE(contains(out.str(), "- (no answered different pairs)")) << out.str();
    EXPECT_TRUE(contains(out.str(), "- (needs answers to both same and different pairs)"))
        << out.str();
}

TEST(ReportCommand, RefusesWrongArgumentsAndUnreadableFiles) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // Each case must end with status 2 and an error containing its message. Only part of the
    // message is matched where the rest depends on the option's allowed values, as for --resamples
    // and --size.
    const Case cases[] = {
        {{}, "RESULTS is required"},
        {{"--plot"}, "--plot: 1 required TEXT missing"},
        {{kFixture, "--verbose"}, "not expected: --verbose"},
        {{kFixture, "--plot", "a.png", "--size", "poster"}, "--size: poster not in"},
        {{kFixture, "--resamples", "10"}, "--resamples"},
        {{kFixture, "--trials", "/nonexistent/trials.csv"},
         "cannot write trial table \"/nonexistent/trials.csv\": No such file or directory"},
        {{"/nonexistent/out.dat"}, "cannot read results file \"/nonexistent/out.dat\""},
        // Read without end, it would fill the memory.
        {{"/dev/zero"},
         "cannot read results file \"/dev/zero\": it is not a regular file, pipe "
         "or FIFO"},
        {{"/"}, "cannot read results file \"/\": it is a folder"},
        {{kFixture, "--plot", "/nonexistent/plot.svg"},
         "cannot write plot \"/nonexistent/plot.svg\": No such file or directory"},
        {{kFixture, "--plot", "/nonexistent/plot.png"},
         "cannot write plot \"/nonexistent/plot.png\": No such file or directory"},
        {{kFixture, "--plot", "/nonexistent/plot.pdf"},
         "cannot write plot \"/nonexistent/plot.pdf\": No such file or directory"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = report(c.arguments);
        EXPECT_EQ(outcome.status, 2) << c.message;
        EXPECT_TRUE(contains(outcome.err, c.message)) << outcome.err;
    }
}

// Reads the whole fixture, for feeding it through a pipe or writing changed copies of it.
std::string fixtureText() {
    return testing::readFile(kFixture);
}

// What the shell's <(cat file) gives: a pipe that can be read once.
TEST(ReportCommand, ReadsAPipeWhole) {
    // A second thread writes the fixture into the pipe while the report reads it, because a pipe's
    // buffer is limited and a single thread doing both would block. Closing the write end gives
    // the reader its end of file, and /dev/fd/N names the read end as a path.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::thread writer([&] {
        const std::string text = fixtureText();
        EXPECT_EQ(::write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(ends[1]);
    });
    const Outcome outcome = report({"/dev/fd/" + std::to_string(ends[0])});
    // The writer is joined before the read end is closed, so it never writes to a closed pipe.
    writer.join();
    ::close(ends[0]);
    EXPECT_TRUE(contains(outcome.out, "2 runs, 1 line left out")) << outcome.out << outcome.err;
    EXPECT_EQ(outcome.status, 1) << "the fixture's malformed line";
}

TEST(ReportCommand, RefusesInputBeyondItsLimit) {
    const testing::TempFolder folder;
    const std::string path = folder / "big.dat";
    // A FIFO has no size to check beforehand, so 3000 bytes sent through it must be refused as
    // they are read, against a limit of 2048.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    std::thread writer([&] {
        std::ofstream fifo(path, std::ios::binary);
        fifo << std::string(3000, ';');
    });
    try {
        readInputFile(path, 2048);
        ADD_FAILURE() << "read past the limit";
    } catch (const ResultsFileError& error) {
        EXPECT_EQ(std::string(error.what()), "cannot read results file \"" + path +
                                                 "\": it holds more than 2048 bytes, more than "
                                                 "sonmira-report reads");
    }
    writer.join();
    // The fixture is a regular file of at most 4096 bytes, and it comes back byte for byte.
    EXPECT_EQ(readInputFile(kFixture, 4096), fixtureText()) << "a regular file within the limit";
}

// Files saved by old Mac programs end their lines in CR alone.
TEST(ReportCommand, ReadsResultsWithCarriageReturnLineEnds) {
    const testing::TempFolder folder;
    std::string text = fixtureText();
    // Erasing the character after each CR turns every CRLF into CR alone; the search starts from
    // the beginning again each time, which is correct because every pair removed is gone.
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) {
        text.erase(at + 1, 1);
    }
    // Makes sure the file really has no LF left, so the test cannot pass on LF endings.
    ASSERT_EQ(text.find('\n'), std::string::npos);
    const std::string path = folder / "mac.dat";
    std::ofstream(path, std::ios::binary) << text;
    const Outcome outcome = report({path});
    EXPECT_TRUE(contains(outcome.out, "2 runs, 1 line left out")) << outcome.out;
    // The malformed line is still numbered 18, so CR alone counts as a line end for numbering as
    // well.
    EXPECT_EQ(outcome.err, path + ":18: expected 6 tab-separated fields (Num Pair Order Stim1 "
                                  "Stim2 Response), found 5; line left out\n");
}

TEST(ReportCommand, SaysSoWhenAFileHoldsNoRun) {
    const testing::TempFolder folder;
    struct Case {
        const char* name;
        std::string text;
        std::string said;
    };
    // An empty file, plain notes with no header, and a timing log holding only its header line:
    // each is named with status 1 and leaves nothing reported.
    const Case cases[] = {
        {"empty.dat", "", "no run in this file"},
        {"notes.txt", "these are notes, not results\n", "no run in this file"},
        {"timing.tsv", run::timing::headerLine(), "no trial rows in this timing log"},
    };
    for (const Case& c : cases) {
        const std::string path = folder / c.name;
        std::ofstream(path, std::ios::binary) << c.text;
        const Outcome outcome = report({path});
        EXPECT_EQ(outcome.status, 1) << c.name;
        EXPECT_TRUE(contains(outcome.err, path + ": " + c.said + "; nothing of it is reported\n"))
            << outcome.err;
    }
}

} // namespace
} // namespace sonmira::report
