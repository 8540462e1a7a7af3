// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/report/PlotLayout.h"
#include "tools/report/ResponseTimes.h"
#include "tools/report/Study.h"
#include "tools/report/TimingMatch.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// What the report's figures show, as numbers and words: the drawing (FigurePicture) only places
// them on a page.
namespace sonmira::report {

// A point of the x axis: the same pairs come first, then the different pairs.
struct FigureSlot {
    std::string label;     // on the axis
    std::string fullLabel; // the pair as the results file names it
    bool same = false;
};

struct FigureInterval {
    double low = 0;
    double high = 0;
};

// One value per slot of the axis; none where the series has no answer there.
struct FigureSeries {
    std::string label;
    std::vector<std::optional<double>> values;
};

struct FigurePanel {
    std::string title;
    std::string caption;
    std::string yTitle;
    double low = 0; // the value range the ticks cover
    double high = 1;
    double step = 0.25;
    int tickDecimals = 2;
    bool proportions = true; // bars are cut at 0 and 1
    std::vector<FigureSlot> axis;
    std::string sameGroup;
    std::string differentGroup;
    std::string xTitle;
    bool joined = false; // along a continuum, neighbours of one group are joined
    // Each subject thin; empty when one series is drawn thick alone.
    std::vector<FigureSeries> subjects;
    FigureSeries mean;
    // The mean's 95 % t-interval per slot; none below two subjects or without spread.
    std::vector<std::optional<FigureInterval>> intervals;
    std::vector<std::string> notes; // what the reader needs to know of the marks
    std::string emptyText;          // instead of marks, when the panel has nothing to show
};

struct FigureModel {
    std::string files; // the files' names
    bool noRuns = false;
    std::optional<FigurePanel> study;
    std::optional<FigurePanel> times; // with timing logs
    std::vector<FigurePanel> runs;    // one per run, when asked for and there are several
};

enum class FigureRuns { Included, Left };

FigureModel figureModel(const std::vector<StudyFile>& files, const StudyTiming* timing,
                        FigureRuns runs);

// The response times (rt_offset_ms) of one subject's answered, logged trials at each point of
// the layout, in the layout's order.
struct SlotTimes {
    std::vector<std::vector<double>> same;
    std::vector<std::vector<double>> different;
};

SlotTimes slotTimes(const PlotLayout& layout, const std::vector<TimedTrial>& trials);

} // namespace sonmira::report
