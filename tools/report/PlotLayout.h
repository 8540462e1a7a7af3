// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/report/RunSummary.h"
#include "tools/report/Study.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sonmira::report {

// One point of the figure on the x axis: the pairs whose answers it pools, found by their names
// so that runs of parameter files that number the pairs differently still meet.
struct PlotSlot {
    std::string label;     // the sounds' short names: a different pair's cut to 9 bytes each
    std::string fullLabel; // the names as written in the results file
    bool same = false;
    std::vector<std::pair<std::string, std::string>> pairs;
};

// The x axis: the same pairs, then the different pairs. When the pairs are those of a
// continuum (three sounds or more, each with itself, and the sounds `step` apart in both orders, as
// sonmira-pairs --continuum writes them), the same pairs run along the continuum in the
// order of their pair numbers, and each different point pools a neighbour pair's two orders in
// step order, so that a line along a group means something. Otherwise every pair is its own
// point and points are not joined.
struct PlotLayout {
    std::vector<PlotSlot> same;
    std::vector<PlotSlot> different;
    std::optional<std::size_t> continuumStep;
    // The beginning every sound's name shares, left out of the labels (see the axis title).
    std::string sharedPrefix;
};

PlotLayout plotLayout(const std::vector<StudyRun>& runs);

// The answers of a run at each point of the layout, in the layout's order.
struct SlotAnswers {
    std::vector<AnswerCount> same;
    std::vector<AnswerCount> different;
};

SlotAnswers slotAnswers(const PlotLayout& layout, const Run& run);

// A file name without its folders and its extension, cut (with an
// ellipsis, at a character boundary) when longer than 14 bytes: "stimuli/tone1000.wav" becomes
// "tone1000".
std::string shortSoundName(std::string_view fileName);

} // namespace sonmira::report
