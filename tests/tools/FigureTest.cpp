// SPDX-License-Identifier: GPL-3.0-or-later
// The report's figure: its numbers against the subjects' table, the same numbers where the
// page puts them at every size and in every format, and pair labels that never overlap.
#include "tools/report/FigureModel.h"
#include "tools/report/FigurePicture.h"
#include "tools/report/StudyText.h"
#include "tools/report/Subjects.h"

#include "tests/support/ReadFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QImage>

#include <array>
#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace sonmira::report {
namespace {

// Fixture folder given by the build; threeSubjects reads lab1.dat to lab3.dat from it.
const std::string kStudy = std::string(SONMIRA_TOOLS_FIXTURES) + "/study";
// Each drawing test loops over all three sizes; each size is saved once per extension in kFormats.
constexpr std::array kSizes{FigureSize::Column, FigureSize::Page, FigureSize::Slide};
constexpr std::array kFormats{".pdf", ".svg", ".png"};

// Reverse lookup in figureSizeNames, used for saved file names and trace messages; a size missing
// from the table gives "?".
std::string nameOf(FigureSize size) {
    for (const auto& [name, value] : figureSizeNames()) {
        if (value == size) {
            return name;
        }
    }
    return "?";
}

// Each StudyFile keeps its file name beside the results parsed from that fixture.
std::vector<StudyFile> threeSubjects() {
    std::vector<StudyFile> files;
    for (const std::string name : {"lab1.dat", "lab2.dat", "lab3.dat"}) {
        files.push_back({name, readResultsFile(kStudy + "/" + name)});
    }
    return files;
}

// Six subjects' runs of `pairs` (stim1, stim2), three repetitions each; subject s answers
// "different" to trial t when (s + t) % 3 is not 0 for a different pair, and when (s * t) % 4 is
// 1 for a same pair.
std::vector<StudyFile> sixSubjects(const std::vector<std::pair<std::string, std::string>>& pairs) {
    // Builds each subject's results text in the fixture record layout: header lines, then
    // tab-separated trial number, pair index, 0, both sound files and the answer. For s = 1 and
    // trial 2 of a different pair, (1 + 2) % 3 is 0, so "same"; for trial 5 of a same pair, (1 *
    // 5) % 4 is 1, so "different".
    std::vector<StudyFile> files;
    for (int s = 0; s < 6; ++s) {
        std::string text = ";---\n;Subject=\tS" + std::to_string(s + 1) + "\n";
        // num keeps counting across repetitions, so a pair's trial number differs in each
        // repetition and its answers can differ too.
        int num = 0;
        for (int repetition = 0; repetition < 3; ++repetition) {
            for (std::size_t p = 0; p < pairs.size(); ++p, ++num) {
                const bool same = pairs[p].first == pairs[p].second;
                const bool different = same ? (s * num) % 4 == 1 : (s + num) % 3 != 0;
                text += std::to_string(num) + '\t' + std::to_string(p) + "\t0\t" + pairs[p].first +
                        ".wav\t" + pairs[p].second + ".wav\t" + (different ? "1" : "0") + '\n';
            }
        }
        files.push_back({"s" + std::to_string(s + 1) + ".dat", parseResults(text)});
    }
    return files;
}

// 20 words, each with itself, and ten pairs of them in both orders: 40 pairs.
std::vector<std::pair<std::string, std::string>> fortyPairs() {
    // The pairing loop steps by 2, so the word count must be even; 20 same pairs plus 10 pairs in
    // both orders make 40.
    const std::vector<std::string> words{"bat",  "pat",  "dig",  "tig",  "gap",  "cap", "bin",
                                         "pin",  "dot",  "tot",  "goat", "coat", "bud", "putt",
                                         "dame", "tame", "gill", "kill", "bore", "pore"};
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const std::string& word : words) {
        pairs.push_back({word, word});
    }
    for (std::size_t i = 0; i < words.size(); i += 2) {
        pairs.push_back({words[i], words[i + 1]});
        pairs.push_back({words[i + 1], words[i]});
    }
    return pairs;
}

// Twelve sounds, every ordered pair: 144 pairs.
std::vector<std::pair<std::string, std::string>> allPairsOfTwelve() {
    std::vector<std::pair<std::string, std::string>> pairs;
    // 12 x 12 = 144 ordered pairs, twelve of them same pairs.
    for (int a = 1; a <= 12; ++a) {
        for (int b = 1; b <= 12; ++b) {
            pairs.push_back({"vowel_" + std::to_string(a), "vowel_" + std::to_string(b)});
        }
    }
    return pairs;
}

// Returns the first area of the mark's panel whose rectangle holds the centre, or nullptr. Only
// the vertical test has 1e-9 slack, so a mark computed exactly on the top or bottom edge still
// counts after rounding.
const DataArea* areaOf(const Drawing& drawing, const DrawnMark& mark) {
    for (const DataArea& area : drawing.areas) {
        if (area.panel == mark.panel && mark.centre.y() >= area.rect.top() - 1e-9 &&
            mark.centre.y() <= area.rect.bottom() + 1e-9 && mark.centre.x() >= area.rect.left() &&
            mark.centre.x() <= area.rect.right()) {
            return &area;
        }
    }
    return nullptr;
}

std::string outputOf(const std::string& command) {
    std::string text;
    // popen runs the command through the shell; the pclose deleter closes the pipe once reading is
    // done. If popen fails the pointer is null, the loop never runs and the result is empty.
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::array<char, 4096> buffer{};
    // Reads until fread returns 0, at the end of the output or on an error.
    for (std::size_t got;
         pipe && (got = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0;) {
        text.append(buffer.data(), got);
    }
    return text;
}

using testing::readFile;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(Figure, TheStudyFiguresNumbersAreTheSubjectsTables) {
    const FigureModel model = figureModel(threeSubjects(), nullptr, FigureRuns::Left);
    ASSERT_TRUE(model.study);
    const FigurePanel& panel = *model.study;
    EXPECT_EQ(panel.title, "Proportion of \"different\" answers per pair: 3 subjects, 4 runs");
    EXPECT_EQ(panel.caption, "Mean d\xE2\x80\xB2 of 3 subjects: differencing 2.29 [0.48, 4.09], "
                             "independent observation 1.75 [0.02, 3.49] (95% t-intervals)");
    std::vector<std::string> labels;
    for (const FigureSlot& slot : panel.axis) {
        labels.push_back(slot.label);
    }
    // The axis order is both same pairs first, then the different pairs, one slot per order.
    EXPECT_EQ(labels, (std::vector<std::string>{"a", "b",
                                                "a\xE2\x80\x93"
                                                "b",
                                                "b\xE2\x80\x93"
                                                "a"}));
    EXPECT_EQ(panel.sameGroup, "same pairs");
    EXPECT_EQ(panel.differentGroup, "different pairs");
    EXPECT_FALSE(panel.joined);
    ASSERT_EQ(panel.subjects.size(), 3u);
    EXPECT_EQ(panel.subjects[0].label, "Anna (runs 1, 3)");
    // b,a: Anna 3 of 4, Ben 2 of 2, Cleo 2 of 2.
    EXPECT_EQ(panel.subjects[0].values[3], 0.75);
    EXPECT_EQ(panel.subjects[1].values[3], 1.0);
    EXPECT_NEAR(*panel.mean.values[3], 11.0 / 12, 1e-12);
    // Each mean and interval is the across-subjects figure of the subjects' values.
    for (std::size_t i = 0; i < panel.axis.size(); ++i) {
        std::vector<double> values;
        for (const FigureSeries& subject : panel.subjects) {
            values.push_back(*subject.values[i]);
        }
        const auto across = acrossSubjects(values);
        EXPECT_DOUBLE_EQ(*panel.mean.values[i], across->mean) << i;
        ASSERT_TRUE(panel.intervals[i]) << i;
        EXPECT_DOUBLE_EQ(panel.intervals[i]->low, *across->low) << i;
        EXPECT_DOUBLE_EQ(panel.intervals[i]->high, *across->high) << i;
    }
    EXPECT_EQ(panel.notes.front(), "bars: 95% t-interval of the mean, cut at 0 and 1; none where "
                                   "every subject has the same value");
    EXPECT_EQ(panel.notes.back(), "answers per subject and pair: 2\xE2\x80\x93"
                                  "4");
}

TEST(Figure, AnIntervalWithoutSpreadIsNoBar) {
    // Both subjects answer "different" to a,b every time and "same" to a,a every time.
    const std::string block = "0\t0\t0\ta\ta\t0\n1\t1\t0\ta\tb\t1\n2\t2\t0\tb\tb\t";
    const std::vector<StudyFile> files{
        {"x.dat", parseResults(";---\n;Subject=\tX\n" + block + "1\n")},
        {"y.dat", parseResults(";---\n;Subject=\tY\n" + block + "0\n")}};
    std::ostringstream table;
    writeStudyText(table, files, BootstrapSettings{}, false);
    std::istringstream rows(table.str());
    std::string hitRow;
    // Skips to the row beginning "  H "; if none is found hitRow keeps the last line read and the
    // check below fails with the whole table printed.
    while (std::getline(rows, hitRow) && !hitRow.starts_with("  H ")) {
    }
    EXPECT_TRUE(hitRow.ends_with("1.000  0.000  0.000  n/a (SD 0)")) << table.str();
    const FigureModel model = figureModel(files, nullptr, FigureRuns::Left);
    const FigurePanel& panel = *model.study;
    // Slots here are a,a then b,b then a,b; both subjects agree on a,a and on a,b, so those slots
    // have no interval.
    EXPECT_EQ(panel.mean.values[0], 0.0);
    EXPECT_FALSE(panel.intervals[0]) << "a,a: both 0";
    EXPECT_TRUE(panel.intervals[1]) << "b,b: 1 and 0";
    EXPECT_EQ(panel.mean.values[2], 1.0);
    EXPECT_FALSE(panel.intervals[2]) << "a,b: both 1";
    for (const FigureSize size : kSizes) {
        const Drawing drawing = drawFigure(model, size);
        std::size_t bars = 0;
        for (const DrawnLine& line : drawing.lines) {
            // A bar is a vertical black line; slots without an interval must draw none, leaving
            // b,b's bar and the mean's key.
            bars += line.from.x() == line.to.x() && line.colour == Qt::black ? 1u : 0u;
        }
        EXPECT_EQ(bars, 2u) << nameOf(size) << ": b,b's bar and the mean's key";
    }
}

// Sounds s1 to s3 in steps of 1: the different pairs pool both orders and lines join
// neighbours within a group only.
TEST(Figure, AContinuumIsJoinedAlongEachGroupAndNeverAcrossThem) {
    std::string records;
    const char* pairs[] = {"s1.wav\ts1.wav", "s2.wav\ts2.wav", "s3.wav\ts3.wav", "s1.wav\ts2.wav",
                           "s2.wav\ts1.wav", "s2.wav\ts3.wav", "s3.wav\ts2.wav"};
    // Three same pairs, then four different pairs one step apart; only those four, i >= 3, are
    // answered "different".
    for (int i = 0; i < 7; ++i) {
        records += std::to_string(i) + '\t' + std::to_string(i) + "\t0\t" + pairs[i] + '\t' +
                   (i >= 3 ? "1" : "0") + '\n';
    }
    const FigureModel model =
        figureModel({{"a.dat", parseResults(";---\n;Subject=\tA\n" + records)},
                     {"b.dat", parseResults(";---\n;Subject=\tB\n" + records)}},
                    nullptr, FigureRuns::Left);
    const FigurePanel& panel = *model.study;
    EXPECT_TRUE(panel.joined);
    EXPECT_EQ(panel.differentGroup, "different pairs, 1 step apart, both orders");
    // Three same slots plus s1–s2 and s2–s3, each pooling both orders.
    ASSERT_EQ(panel.axis.size(), 5u);
    EXPECT_EQ(panel.axis[3].label, "s1\xE2\x80\x93s2");
    EXPECT_EQ(panel.subjects[0].values[3], 1.0) << "s1,s2 and s2,s1: 2 of 2";
    const Drawing drawing = drawFigure(model, FigureSize::Page);
    const DataArea& area = drawing.areas.front();
    double divider = 0;
    std::size_t joins = 0;
    for (const DrawnLine& line : drawing.lines) {
        // The dashed line is taken as the divider between the groups (the last one if there are
        // several). Only non-vertical solid lines more than 1 unit inside the area's left and
        // right edges count as joins, which leaves out lines running the full width.
        if (line.dashed) {
            divider = line.from.x();
        } else if (line.from.x() != line.to.x() && line.from.x() > area.rect.left() + 1 &&
                   line.to.x() < area.rect.right() - 1) {
            ++joins;
        }
    }
    // s1-s2-s3 and s1s2-s2s3: three segments for each subject and the mean.
    EXPECT_EQ(joins, 3u * 3u);
    for (const DrawnLine& line : drawing.lines) {
        if (!line.dashed && line.from.x() != line.to.x() && line.from.x() > area.rect.left() + 1) {
            // Each join must start and end on the same side of the divider.
            EXPECT_EQ(line.from.x() < divider, line.to.x() < divider);
        }
    }
}

// Every mark where its value puts it on its data area's scale, the scale reaching beyond 0
// and 1, the subjects told apart by colour and shape both; then the files of every format
// show them: the PNG dark at each mean, the PDF and the SVG with their text as text.
TEST(Figure, EverySizeAndFormatDrawsTheModelsValues) {
    const FigureModel model = figureModel(threeSubjects(), nullptr, FigureRuns::Left);
    const testing::TempFolder folder;
    for (const FigureSize size : kSizes) {
        SCOPED_TRACE(nameOf(size));
        const FigureSizeSpec expected = figureSizeSpec(size);
        const Drawing drawing = drawFigure(model, size);
        // Height is checked only when the size gives a positive one; otherwise the drawing sets
        // its own height.
        EXPECT_DOUBLE_EQ(drawing.size.width(), expected.width);
        if (expected.height > 0) {
            EXPECT_DOUBLE_EQ(drawing.size.height(), expected.height);
        }
        std::set<std::pair<QRgb, MarkShape>> looks;
        std::size_t means = 0;
        for (const DrawnMark& mark : drawing.marks) {
            // Legend marks belong to no slot, so they are left out of the value checks.
            if (mark.legend) {
                continue;
            }
            const FigureSeries& series =
                mark.series < 0 ? model.study->mean
                                : model.study->subjects[static_cast<std::size_t>(mark.series)];
            EXPECT_EQ(mark.value, *series.values[mark.slot]);
            const DataArea* area = areaOf(drawing, mark);
            ASSERT_NE(area, nullptr);
            EXPECT_LT(area->low, 0.0);
            EXPECT_GT(area->high, 1.0);
            // Inverts the linear scale, bottom to low and top to high: with low −0.1, high 1.1 and
            // height 120, a centre 60 above the bottom reads −0.1 + 60/120 · 1.2 = 0.5.
            const double value = area->low + (area->rect.bottom() - mark.centre.y()) /
                                                 area->rect.height() * (area->high - area->low);
            EXPECT_NEAR(value, mark.value, 1e-9);
            // Strict bounds keep each whole mark inside the frame, which only works for values of
            // 0 and 1 because the scale reaches beyond them.
            EXPECT_GT(mark.centre.y() - mark.radius, area->rect.top()) << "off the frame";
            EXPECT_LT(mark.centre.y() + mark.radius, area->rect.bottom()) << "off the frame";
            if (mark.series >= 0) {
                looks.insert({mark.colour.rgb(), mark.shape});
            } else {
                ++means;
            }
        }
        // One mean per slot, four in all; three distinct colour and shape pairs, one per subject.
        EXPECT_EQ(means, 4u);
        EXPECT_EQ(looks.size(), 3u);

        for (const char* format : kFormats) {
            const std::string path = folder / (nameOf(size) + format);
            saveFigure(path, model, size);
            ASSERT_FALSE(readFile(path).empty()) << path;
        }
        const QImage image(QString::fromStdString(folder / (nameOf(size) + ".png")), "PNG");
        // Drawing units are points; the PNG has pngDpi / 72 pixels per point, so 144 dpi gives 2.
        const double scale = expected.pngDpi / 72;
        EXPECT_EQ(image.width(), std::lround(expected.width * scale));
        EXPECT_GT(image.pixelColor(2, 2).lightness(), 250) << "the background";
        for (const DrawnMark& mark : drawing.marks) {
            if (mark.series < 0 && !mark.legend) {
                // Samples each mean mark's centre in PNG pixels; it must be dark, under lightness
                // 80, against the near-white background at (2, 2).
                const QColor colour = image.pixelColor(static_cast<int>(mark.centre.x() * scale),
                                                       static_cast<int>(mark.centre.y() * scale));
                EXPECT_LT(colour.lightness(), 80) << "the mean at slot " << mark.slot;
            }
        }
        const std::string svg = readFile(folder / (nameOf(size) + ".svg"));
        EXPECT_TRUE(contains(svg, ">b\xE2\x80\x93"
                                  "a</text>"));
        // The SVG writes quotes as &quot;, so the text is matched in that form.
        EXPECT_TRUE(contains(svg, ">P(&quot;different&quot;)</text>"));
    }
    // Skipping here keeps the drawing, PNG and SVG checks above while leaving out only the PDF
    // text checks.
    if (std::string(SONMIRA_PDFTOTEXT).empty()) {
        GTEST_SKIP() << "pdftotext not found (Debian package poppler-utils)";
    }
    for (const FigureSize size : kSizes) {
        const std::string path = folder / (nameOf(size) + ".pdf");
        // -raw keeps the text in content-stream order and "-" sends it to standard output, which
        // outputOf collects; the quotes keep a path with spaces in one argument.
        const std::string text =
            outputOf(std::string(SONMIRA_PDFTOTEXT) + " -raw '" + path + "' -");
        for (const std::string part :
             {"P(\"different\")",
              "a\xE2\x80\x93"
              "b",
              "b\xE2\x80\x93"
              "a",
              "same pairs", "different pairs", "pair (sounds by file name, shortened)",
              "Proportion of \"different\" answers per pair", "Mean d\xE2\x80\xB2 of 3 subjects",
              "Anna (runs 1, 3)", "cut at 0 and 1"}) {
            EXPECT_TRUE(contains(text, part)) << nameOf(size) << ": " << part << "\n" << text;
        }
    }
}

// Every pair gets its label, all of them in the page, none over another or over any other
// text, at the print sizes never below 7 points; the PDF's text holds every label.
TEST(Figure, NoPairLabelOverlapsAnotherAtAnySize) {
    struct Design {
        const char* name;
        std::vector<std::pair<std::string, std::string>> pairs;
    };
    // Forty labels, and then 144, fill the axis to test label placement under crowding.
    const Design designs[] = {{"40 pairs", fortyPairs()}, {"144 pairs", allPairsOfTwelve()}};
    const testing::TempFolder folder;
    for (const Design& design : designs) {
        const FigureModel model = figureModel(sixSubjects(design.pairs), nullptr, FigureRuns::Left);
        ASSERT_EQ(model.study->axis.size(), design.pairs.size());
        for (const FigureSize size : kSizes) {
            SCOPED_TRACE(std::string(design.name) + ", " + nameOf(size));
            const Drawing drawing = drawFigure(model, size);
            const QRectF page(QPointF(0, 0), drawing.size);
            std::vector<const DrawnText*> labels;
            std::vector<const DrawnText*> others;
            std::set<QString> texts;
            for (const DrawnText& text : drawing.texts) {
                (text.role == TextRole::PairLabel ? labels : others).push_back(&text);
                if (text.role == TextRole::PairLabel) {
                    texts.insert(text.text);
                }
            }
            EXPECT_EQ(labels.size(), design.pairs.size());
            EXPECT_EQ(texts.size(), design.pairs.size()) << "each pair its own label";
            for (std::size_t i = 0; i < labels.size(); ++i) {
                EXPECT_TRUE(page.contains(labels[i]->box)) << labels[i]->text.toStdString();
                // The 7-point minimum applies to the print sizes only, not to Slide.
                if (size != FigureSize::Slide) {
                    EXPECT_GE(labels[i]->font.pointSizeF(), 7.0);
                }
                // Checks every pair of labels once; with 144 labels that is 144 · 143 / 2 = 10296
                // checks per size.
                for (std::size_t j = i + 1; j < labels.size(); ++j) {
                    EXPECT_FALSE(labels[i]->box.intersects(labels[j]->box))
                        << labels[i]->text.toStdString() << " and "
                        << labels[j]->text.toStdString();
                }
                for (const DrawnText* other : others) {
                    EXPECT_FALSE(labels[i]->box.intersects(other->box))
                        << labels[i]->text.toStdString() << " and " << other->text.toStdString();
                }
            }
            // Without pdftotext the PDF part is skipped for every size, and the test still passes.
            if (std::string(SONMIRA_PDFTOTEXT).empty()) {
                continue;
            }
            // Both designs write to the same file name for each size, so the second design
            // overwrites the first.
            const std::string pdf = folder / (nameOf(size) + ".pdf");
            saveFigure(pdf, model, size);
            const std::string text =
                outputOf(std::string(SONMIRA_PDFTOTEXT) + " -raw '" + pdf + "' -");
            for (const QString& label : texts) {
                // Each label must stand alone on a line of the PDF text, so a label run together
                // with a neighbour or split across lines fails.
                EXPECT_TRUE(contains(text, '\n' + label.toStdString() + '\n'))
                    << label.toStdString();
            }
        }
    }
}

} // namespace
} // namespace sonmira::report
