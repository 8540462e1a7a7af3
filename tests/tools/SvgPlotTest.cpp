// SPDX-License-Identifier: GPL-3.0-or-later
// The figure's structure, read back from the SVG's elements. Positions follow from the
// figure's geometry: the data area spans x 84 to 734 and y 92 (P = 1) to 392 (P = 0).
#include "tools/report/SvgPlot.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace sonmira::report {
namespace {

const std::string kStudy = std::string(SONMIRA_TOOLS_FIXTURES) + "/study";

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The text of every <text class="NAME" ...> element, in order.
std::vector<std::string> texts(const std::string& svg, const std::string& name) {
    std::vector<std::string> found;
    const std::regex element("<text class=\"" + name + "\"[^>]*>([^<]*)</text>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element);
         it != std::sregex_iterator(); ++it) {
        found.push_back((*it)[1]);
    }
    return found;
}

// Attribute `attribute` of the first element carrying class="NAME".
double attributeOf(const std::string& svg, const std::string& name, const std::string& attribute) {
    const std::regex element("class=\"" + name + "\"[^>]*? " + attribute + "=\"([-0-9.]+)\"");
    std::smatch match;
    EXPECT_TRUE(std::regex_search(svg, match, element)) << name << ' ' << attribute;
    return match.empty() ? 0.0 : std::stod(match[1]);
}

std::string svgOf(const std::vector<StudyFile>& files, PlotPanels panels) {
    std::ostringstream out;
    writeStudySvgPlot(out, files, panels);
    return out.str();
}

std::vector<StudyFile> threeSubjects() {
    std::vector<StudyFile> files;
    for (const std::string name : {"lab1.dat", "lab2.dat", "lab3.dat"}) {
        files.push_back({name, readResultsFile(kStudy + "/" + name)});
    }
    return files;
}

TEST(SvgPlot, ARunAloneIsDrawnThickWithOneMarkerPerAnsweredPair) {
    const ResultsContent content = parseResults(";---\n;Subject=\tA&B\n"
                                                "0\t0\t0\ta\ta\t0\n"
                                                "1\t1\t0\ta\tb\t1\n"
                                                "2\t2\t0\t<c>\td\t0\n"
                                                "3\t3\t0\te\te\t-1\n");
    const std::string svg = svgOf({StudyFile{"results.dat", content}}, PlotPanels::StudyAndRuns);
    EXPECT_EQ(occurrences(svg, "<circle class=\"mean-marker\""), 1u) << svg; // a,a
    EXPECT_EQ(occurrences(svg, "<rect class=\"mean-marker\""), 2u);          // a,b and <c>,d
    EXPECT_EQ(occurrences(svg, "class=\"subject-marker\""), 0u);
    EXPECT_EQ(occurrences(svg, "class=\"error-bar\""), 0u);
    EXPECT_EQ(occurrences(svg, "class=\"figure\""), 1u); // one run: no figure of its own
    EXPECT_NE(svg.find("<title>A&amp;B: &lt;c&gt;, d: 0 of 1 &quot;different&quot;</title>"),
              std::string::npos);
    // e,e has no answer, yet the axis keeps its place.
    EXPECT_EQ(texts(svg, "x-label"), (std::vector<std::string>{"a", "e",
                                                               "a\xE2\x80\x93"
                                                               "b",
                                                               "&lt;c&gt;\xE2\x80\x93"
                                                               "d"}));
}

TEST(SvgPlot, TheStudyFigureGroupsLabelsAndKeepsTheLegendOutsideTheData) {
    const std::string svg = svgOf(threeSubjects(), PlotPanels::StudyOnly);
    EXPECT_EQ(texts(svg, "x-label"), (std::vector<std::string>{"a", "b",
                                                               "a\xE2\x80\x93"
                                                               "b",
                                                               "b\xE2\x80\x93"
                                                               "a"}));
    EXPECT_EQ(texts(svg, "group-label"),
              (std::vector<std::string>{"same pairs", "different pairs"}));
    EXPECT_EQ(texts(svg, "title"),
              (std::vector<std::string>{"Proportion of &quot;different&quot; answers per pair: 3 "
                                        "subjects, 4 runs"}));
    EXPECT_EQ(texts(svg, "caption"),
              (std::vector<std::string>{"Mean d\xE2\x80\xB2 of 3 subjects: differencing 2.29 "
                                        "[0.48, 4.09], independent observation 1.75 [0.02, "
                                        "3.49] (95% t-intervals)"}));
    // Two sounds and no continuum: no point is joined to another.
    EXPECT_EQ(occurrences(svg, "class=\"mean-line\""), 0u);
    EXPECT_EQ(occurrences(svg, "class=\"subject-line\""), 0u);
    // Three subjects with thin markers at each of the four points, the mean with its interval.
    EXPECT_EQ(occurrences(svg, "<g class=\"subject\">"), 3u);
    EXPECT_EQ(occurrences(svg, "class=\"subject-marker\""), 12u);
    EXPECT_EQ(occurrences(svg, "class=\"mean-marker\""), 4u);
    EXPECT_EQ(occurrences(svg, "class=\"error-bar\""), 4u);
    EXPECT_NE(
        svg.find("<title>Anna (runs 1, 3): a.wav, a.wav: 0 of 4 &quot;different&quot;</title>"),
        std::string::npos);
    // b,a: Anna 3 of 4, Ben 2 of 2, Cleo 2 of 2; mean 0.917 at y 392 - 300 * 0.917 = 117.
    EXPECT_NE(svg.find("<rect class=\"mean-marker\" x=\"663.50\" y=\"111.50\""), std::string::npos)
        << svg;
    // Answers per subject, 2 to 4 at every point, stand above the data area.
    EXPECT_EQ(texts(svg, "n-label"), (std::vector<std::string>(4, "2\xE2\x80\x93"
                                                                  "4")));
    EXPECT_LT(attributeOf(svg, "n-label", "y"), attributeOf(svg, "plot-area", "y"));

    const double plotRight =
        attributeOf(svg, "plot-area", "x") + attributeOf(svg, "plot-area", "width");
    EXPECT_GT(attributeOf(svg, "legend-frame", "x"), plotRight);
    EXPECT_LE(attributeOf(svg, "legend-frame", "x") + attributeOf(svg, "legend-frame", "width"),
              960.0);
    EXPECT_LT(attributeOf(svg, "title", "y"), attributeOf(svg, "plot-area", "y"));
    EXPECT_LT(attributeOf(svg, "caption", "y"), attributeOf(svg, "plot-area", "y"));
}

TEST(SvgPlot, EachRunGetsAFigureAfterTheStudy) {
    const std::string svg = svgOf(threeSubjects(), PlotPanels::StudyAndRuns);
    EXPECT_EQ(occurrences(svg, "class=\"figure\""), 1u + 4u);
    EXPECT_NE(svg.find(">Run 3 (lab2.dat, line 1), subject &quot;Anna&quot;</text>"),
              std::string::npos);
    EXPECT_NE(svg.find(">d\xE2\x80\xB2 of this run: differencing 3.28, independent observation "
                       "2.68</text>"),
              std::string::npos);
    EXPECT_NE(svg.find("height=\"2700\""), std::string::npos);
    EXPECT_TRUE(svg.ends_with("</svg>\n"));
}

// Sounds s1 to s3 in steps of 1; subject A says "different" to every different pair, B to
// none, both "same" to every same pair.
TEST(SvgPlot, AContinuumIsJoinedAlongEachGroupAndNeverAcrossThem) {
    std::string records;
    const char* pairs[] = {"s1.wav\ts1.wav", "s2.wav\ts2.wav", "s3.wav\ts3.wav", "s1.wav\ts2.wav",
                           "s2.wav\ts1.wav", "s2.wav\ts3.wav", "s3.wav\ts2.wav"};
    for (int i = 0; i < 7; ++i) {
        records += std::to_string(i) + '\t' + std::to_string(i) + "\t0\t" + pairs[i] + '\t' +
                   (i >= 3 ? "1" : "0") + '\n';
    }
    const std::string b =
        ";---\n;Subject=\tB\n" + std::regex_replace(records, std::regex("1\n"), "0\n");
    const std::string svg = svgOf(
        {{"a.dat", parseResults(";---\n;Subject=\tA\n" + records)}, {"b.dat", parseResults(b)}},
        PlotPanels::StudyOnly);
    EXPECT_EQ(texts(svg, "x-label"),
              (std::vector<std::string>{"s1", "s2", "s3", "s1\xE2\x80\x93s2", "s2\xE2\x80\x93s3"}));
    EXPECT_EQ(
        texts(svg, "group-label"),
        (std::vector<std::string>{"same pairs", "different pairs, 1 step apart, both orders"}));
    EXPECT_NE(svg.find("<title>A: s1.wav, s2.wav: 2 of 2 &quot;different&quot;</title>"),
              std::string::npos);
    // s1-s2-s3 and s1s2-s2s3: three segments for the mean and for each subject.
    EXPECT_EQ(occurrences(svg, "class=\"mean-line\""), 3u);
    EXPECT_EQ(occurrences(svg, "class=\"subject-line\""), 6u);
    const double divider = attributeOf(svg, "group-divider", "x1");
    const std::regex line("class=\"(mean|subject)-line\" x1=\"([0-9.]+)\" y1=\"[0-9.]+\" "
                          "x2=\"([0-9.]+)\"");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), line); it != std::sregex_iterator();
         ++it) {
        EXPECT_EQ(std::stod((*it)[2]) < divider, std::stod((*it)[3]) < divider) << (*it)[0];
    }
    // Every point rests on 1 or 2 answers per subject, fewer than 20.
    EXPECT_EQ(texts(svg, "n-label"), (std::vector<std::string>{"1", "1", "1", "2", "2"}));
}

TEST(SvgPlot, MakesAnyNameValidXml) {
    EXPECT_EQ(xmlText("a\"b'<>&"), "a&quot;b'&lt;&gt;&amp;");
    EXPECT_EQ(xmlText("caf\xC3\xA9.wav"), "caf\xC3\xA9.wav");
    // Latin-1 bytes, a control character and an overlong encoding become U+FFFD.
    EXPECT_EQ(xmlText("caf\xE9.wav"), "caf\xEF\xBF\xBD.wav");
    EXPECT_EQ(xmlText("a\x01"), "a\xEF\xBF\xBD");
    EXPECT_EQ(xmlText("\xE0\x80\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

} // namespace
} // namespace sonmira::report
