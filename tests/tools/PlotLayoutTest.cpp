// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/report/PlotLayout.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace sonmira::report {
namespace {

using Names = std::vector<std::pair<std::string, std::string>>;

// A run with one answered trial per pair, numbered in the order given.
Run runOf(const Names& pairs) {
    // Records are pushed in list order, so records[i] in the tests below holds pairs[i].
    Run run;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const auto number = static_cast<std::int64_t>(i);
        run.records.push_back({i + 4, number, number, 0, pairs[i].first, pairs[i].second, 1});
    }
    return run;
}

// One study file holding a single run, with an empty second member.
PlotLayout layoutOf(const Run& run) {
    const StudyFile file{"results.dat", {{run}, {}}};
    return plotLayout(studyRuns({file}));
}

// Labels are kept in slot order, so the comparisons check the order too.
std::vector<std::string> labels(const std::vector<PlotSlot>& slots) {
    std::vector<std::string> result;
    for (const PlotSlot& slot : slots) {
        result.push_back(slot.label);
    }
    return result;
}

// step is empty when the pairs form no continuum; different lists the expected labels of the
// different-pair slots, in order.
struct DesignCase {
    const char* name;
    Names pairs;
    std::optional<std::size_t> step;
    std::vector<std::string> different;
};

// Pairs as sonmira-pairs writes them: the same pairs first, then each different pair and its
// reverse.
const DesignCase kDesigns[] = {
    {"continuum of four, step 1",
     {{"t1.wav", "t1.wav"},
      {"t2.wav", "t2.wav"},
      {"t3.wav", "t3.wav"},
      {"t4.wav", "t4.wav"},
      {"t1.wav", "t2.wav"},
      {"t2.wav", "t1.wav"},
      {"t2.wav", "t3.wav"},
      {"t3.wav", "t2.wav"},
      {"t3.wav", "t4.wav"},
      {"t4.wav", "t3.wav"}},
     1,
     {"t1\xE2\x80\x93t2", "t2\xE2\x80\x93t3", "t3\xE2\x80\x93t4"}},
    {"continuum of four, step 2, steps in the order of the sounds",
     {{"t1.wav", "t1.wav"},
      {"t2.wav", "t2.wav"},
      {"t3.wav", "t3.wav"},
      {"t4.wav", "t4.wav"},
      {"t2.wav", "t4.wav"},
      {"t4.wav", "t2.wav"},
      {"t1.wav", "t3.wav"},
      {"t3.wav", "t1.wav"}},
     2,
     {"t1\xE2\x80\x93t3", "t2\xE2\x80\x93t4"}},
    {"every two of three sounds is no continuum",
     {{"a.wav", "a.wav"},
      {"b.wav", "b.wav"},
      {"c.wav", "c.wav"},
      {"a.wav", "b.wav"},
      {"b.wav", "a.wav"},
      {"a.wav", "c.wav"},
      {"c.wav", "a.wav"},
      {"b.wav", "c.wav"},
      {"c.wav", "b.wav"}},
     std::nullopt,
     {"a\xE2\x80\x93"
      "b",
      "b\xE2\x80\x93"
      "a",
      "a\xE2\x80\x93"
      "c",
      "c\xE2\x80\x93"
      "a",
      "b\xE2\x80\x93"
      "c",
      "c\xE2\x80\x93"
      "b"}},
    {"two sounds are no continuum",
     {{"a.wav", "a.wav"}, {"b.wav", "b.wav"}, {"a.wav", "b.wav"}, {"b.wav", "a.wav"}},
     std::nullopt,
     {"a\xE2\x80\x93"
      "b",
      "b\xE2\x80\x93"
      "a"}},
    {"one order missing",
     {{"t1.wav", "t1.wav"},
      {"t2.wav", "t2.wav"},
      {"t3.wav", "t3.wav"},
      {"t1.wav", "t2.wav"},
      {"t2.wav", "t1.wav"},
      {"t2.wav", "t3.wav"}},
     std::nullopt,
     {"t1\xE2\x80\x93t2", "t2\xE2\x80\x93t1", "t2\xE2\x80\x93t3"}},
    {"a different pair with a sound that has no same pair",
     {{"t1.wav", "t1.wav"},
      {"t2.wav", "t2.wav"},
      {"t3.wav", "t3.wav"},
      {"t1.wav", "t2.wav"},
      {"t2.wav", "t1.wav"},
      {"t2.wav", "t3.wav"},
      {"t3.wav", "t2.wav"},
      {"t3.wav", "x.wav"}},
     std::nullopt,
     {"t1\xE2\x80\x93t2", "t2\xE2\x80\x93t1", "t2\xE2\x80\x93t3", "t3\xE2\x80\x93t2",
      "t3\xE2\x80\x93x"}},
};

// With step 2, t2,t4 is listed before t1,t3, yet the slots follow the order of the sounds. Every
// pair of a, b and c, a missing t3,t2, or a pair with x, which has no same pair, each leave no
// continuum, so every ordered pair keeps its own slot.
TEST(PlotLayout, FindsAContinuumOnlyWhereThePairsAreOne) {
    for (const DesignCase& c : kDesigns) {
        const PlotLayout layout = layoutOf(runOf(c.pairs));
        EXPECT_EQ(layout.continuumStep, c.step) << c.name;
        EXPECT_EQ(labels(layout.different), c.different) << c.name;
        // Every slot in same must be marked same.
        for (const PlotSlot& slot : layout.same) {
            EXPECT_TRUE(slot.same) << c.name;
        }
    }
}

// A continuum point pools both orders of its pair; elsewhere each pair is its own point.
TEST(PlotLayout, CountsTheAnswersOfEachPoint) {
    // In the first design, record 5 is t2,t1 and record 6 is t2,t3.
    report::Run run = runOf(kDesigns[0].pairs);
    run.records[5].response = 0;  // t2,t1 "same"
    run.records[6].response = -1; // t2,t3 unanswered
    const PlotLayout layout = layoutOf(run);
    const SlotAnswers answers = slotAnswers(layout, run);
    ASSERT_EQ(answers.different.size(), 3u);
    // The first continuum point pools t1,t2 and t2,t1: both are answered, and only one is counted
    // as different once record 5 is set to 0.
    EXPECT_EQ(answers.different[0].answered, 2);
    EXPECT_EQ(answers.different[0].different, 1);
    // t2,t3 pools two records, but one is unanswered (-1), so it counts 1.
    EXPECT_EQ(answers.different[1].answered, 1);
    // same[3] is t4, with its one record.
    EXPECT_EQ(answers.same[3].answered, 1);
    EXPECT_EQ(labels(layout.same), (std::vector<std::string>{"t1", "t2", "t3", "t4"}));
}

// "vowel_step_01" and "vowel_step_02" share "vowel_step_0", but the prefix stops at the last
// separator they share, "vowel_step_", so 01 and 02 stay distinct. Names with no separator keep
// everything. Removing "x_" would leave an empty label, so nothing is removed.
TEST(PlotLayout, LeavesOutTheBeginningAllNamesShare) {
    struct Case {
        const char* name;
        Names pairs;
        std::string prefix;
        std::vector<std::string> same;
        std::vector<std::string> different;
    };
    const Case cases[] = {
        {"up to the last separator they share",
         {{"st/vowel_step_01.wav", "st/vowel_step_01.wav"},
          {"st/vowel_step_02.wav", "st/vowel_step_02.wav"},
          {"st/vowel_step_01.wav", "st/vowel_step_02.wav"}},
         "vowel_step_",
         {"01", "02"},
         {"01\xE2\x80\x93"
          "02"}},
        {"no separator: tone1000 and tone1010 stay whole",
         {{"tone1000.wav", "tone1000.wav"}, {"tone1010.wav", "tone1010.wav"}},
         "",
         {"tone1000", "tone1010"},
         {}},
        {"not when a name would be left empty",
         {{"x_.wav", "x_.wav"}, {"x_1.wav", "x_1.wav"}},
         "",
         {"x_", "x_1"},
         {}},
        {"a different pair's names cut to 9 bytes each",
         {{"first_sound_long.wav", "first_sound_long.wav"},
          {"first_sound_long.wav", "other_sound_long.wav"}},
         "",
         {"first_sound_l\xE2\x80\xA6"},
         {"first_so\xE2\x80\xA6\xE2\x80\x93other_so\xE2\x80\xA6"}},
    };
    for (const Case& c : cases) {
        const PlotLayout layout = layoutOf(runOf(c.pairs));
        EXPECT_EQ(layout.sharedPrefix, c.prefix) << c.name;
        EXPECT_EQ(labels(layout.same), c.same) << c.name;
        EXPECT_EQ(labels(layout.different), c.different) << c.name;
    }
}

// Folders with either kind of slash go, and so does the extension.
TEST(PlotLayout, ShortensSoundNames) {
    struct Case {
        const char* name;
        const char* file;
        const char* label;
    };
    const Case cases[] = {
        {"folders and extension go", "stimuli/vowels/tone1000.wav", "tone1000"},
        {"a Windows folder goes too", "C:\\stimuli\\ba.wav", "ba"},
        {"no extension", "noise", "noise"},
        {"a leading dot is no extension", ".hidden", ".hidden"},
        {"long names are cut with an ellipsis", "continuum_step_017_final.wav",
         "continuum_ste\xE2\x80\xA6"},
        {"a cut never splits a UTF-8 character", "aaaaaaaaaaaa\xC3\xA9\xC3\xA9.wav",
         "aaaaaaaaaaaa\xE2\x80\xA6"},
    };
    // "continuum_step_017_final" keeps its first 13 characters and then the ellipsis. With 12 a's
    // followed by a multi-byte character, the cut falls before that character, so only the 12 a's
    // remain.
    for (const Case& c : cases) {
        EXPECT_EQ(shortSoundName(c.file), c.label) << c.name;
    }
}

} // namespace
} // namespace sonmira::report
