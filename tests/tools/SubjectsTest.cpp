// SPDX-License-Identifier: GPL-3.0-or-later
// The subject section over three subjects, Anna with two runs. The counts are taken by hand
// from the fixture files; d', the SDs and the t-intervals were computed apart with mpmath.
#include "tools/report/Subjects.h"
#include "tools/report/StudyText.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace sonmira::report {
namespace {

const std::string kStudy = std::string(SONMIRA_TOOLS_FIXTURES) + "/study";

std::vector<StudyFile> threeSubjects() {
    std::vector<StudyFile> files;
    for (const std::string name : {"lab1.dat", "lab2.dat", "lab3.dat"}) {
        files.push_back({name, readResultsFile(kStudy + "/" + name)});
    }
    return files;
}

// Runs 1 (lab1) and 3 (lab2) are Anna's: 6 of 8 different pairs and 1 of 8 same pairs answered
// "different" (lab2's unanswered trial left out), 13 of 16 right. Ben (run 2): 4 of 4 (H 1, used
// as 4.5/5) and 3 of 4. Cleo (run 4, lab3): 3 of 4 and 2 of 4.
TEST(Subjects, PoolTheRunsOfOneNameInTheOrderSubjectsFirstCome) {
    const std::vector<StudyFile> files = threeSubjects();
    const std::vector<StudySubject> subjects = studySubjects(studyRuns(files));
    ASSERT_EQ(subjects.size(), 3u);
    EXPECT_EQ(subjects[0].name, "Anna");
    EXPECT_EQ(subjects[0].runNumbers, (std::vector<std::size_t>{1, 3}));
    EXPECT_EQ(subjects[1].name, "Ben");
    EXPECT_EQ(subjects[2].runNumbers, (std::vector<std::size_t>{4}));

    const RunSummary anna = summarise(subjects[0].trials);
    EXPECT_EQ(anna.trials, 17);
    EXPECT_EQ(anna.answered, 16);
    EXPECT_EQ(*anna.hitRate, 0.75);
    EXPECT_EQ(*anna.falseAlarmRate, 0.125);
    EXPECT_EQ(*anna.percentCorrect, 81.25);
    EXPECT_NEAR(anna.sensitivity->differencing.dPrime, 3.123041159, 1e-8);
    EXPECT_NEAR(anna.sensitivity->independentObservation, 2.557597017, 1e-8);
}

struct AcrossCase {
    const char* figure;
    std::optional<AcrossSubjects> StudyAcrossSubjects::*field;
    double mean;
    double sd;
    double se;
    double low;
    double high;
};

// t(0.975, 2) = 4.30265273; H and F are the raw rates, d' from the corrected ones.
const AcrossCase kAcross[] = {
    {"H", &StudyAcrossSubjects::hit, 0.8333333333, 0.1443375673, 0.0833333333, 0.4747789392,
     1.191887727},
    {"F", &StudyAcrossSubjects::falseAlarm, 0.4583333333, 0.3145764348, 0.1816207893, -0.3231178516,
     1.239784518},
    {"PC", &StudyAcrossSubjects::percentCorrect, 68.75, 10.82531755, 6.25, 41.85842044,
     95.64157956},
    {"d' differencing", &StudyAcrossSubjects::differencing, 2.288422309, 0.7267777484, 0.4196053287,
     0.4830062957, 4.093838322},
    {"d' independent observation", &StudyAcrossSubjects::independentObservation, 1.754400523,
     0.696747431, 0.4022673168, 0.02358395437, 3.485217092},
};

TEST(Subjects, MeanSdSeAndTIntervalAcrossSubjects) {
    const StudyAcrossSubjects across =
        studyAcrossSubjects(studySubjects(studyRuns(threeSubjects())));
    for (const AcrossCase& c : kAcross) {
        const std::optional<AcrossSubjects>& figure = across.*c.field;
        ASSERT_TRUE(figure) << c.figure;
        EXPECT_EQ(figure->n, 3) << c.figure;
        const double tolerance = 1e-8 * std::max(1.0, std::abs(c.mean));
        EXPECT_NEAR(figure->mean, c.mean, tolerance) << c.figure;
        EXPECT_NEAR(*figure->sd, c.sd, tolerance) << c.figure;
        EXPECT_NEAR(*figure->se, c.se, tolerance) << c.figure;
        EXPECT_NEAR(*figure->low, c.low, tolerance) << c.figure;
        EXPECT_NEAR(*figure->high, c.high, tolerance) << c.figure;
    }
}

TEST(Subjects, OneSubjectHasAMeanButNoSpread) {
    const auto one = acrossSubjects({0.7});
    ASSERT_TRUE(one);
    EXPECT_EQ(one->n, 1);
    EXPECT_EQ(one->mean, 0.7);
    EXPECT_FALSE(one->sd || one->se || one->low || one->high);
    EXPECT_FALSE(acrossSubjects({}));
}

// A subject who never heard a same pair has H but no F and no d': it counts in H's n only.
TEST(Subjects, AFigureCountsOnlyTheSubjectsThatHaveIt) {
    std::vector<StudyFile> files = threeSubjects();
    files.push_back({"only-different.dat", parseResults(";---\n;Subject=\tDora\n"
                                                        "0\t1\t0\ta.wav\tb.wav\t1\n"
                                                        "1\t3\t0\tb.wav\ta.wav\t0\n")});
    const StudyAcrossSubjects across = studyAcrossSubjects(studySubjects(studyRuns(files)));
    EXPECT_EQ(across.hit->n, 4);
    EXPECT_NEAR(across.hit->mean, (0.75 + 1.0 + 0.75 + 0.5) / 4, 1e-12);
    EXPECT_EQ(across.falseAlarm->n, 3);
    EXPECT_EQ(across.differencing->n, 3);
}

TEST(Subjects, TheReportShowsTheSectionBesideThePooledTrials) {
    std::ostringstream out;
    writeStudyText(out, threeSubjects(), BootstrapSettings{1, 200}, false);
    const std::string text = out.str();
    EXPECT_NE(text.find("  all                  (trials pooled)      33        32"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Subjects: 3 (the runs of one subject name pooled into one row):\n"
                        "  Subject  Runs  Trials  Answered      H      F    PC  d' differencing"
                        "  d' indep. obs.\n"
                        "  Anna     1, 3      17        16  0.750  0.125  81.2             3.12"
                        "            2.56\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  H                3  0.833  0.144  0.083  [0.475, 1.192]\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  d' differencing  3   2.29   0.73   0.42  [0.48, 4.09]\n"),
              std::string::npos)
        << text;
}

} // namespace
} // namespace sonmira::report
