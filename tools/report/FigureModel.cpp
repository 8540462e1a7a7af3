// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/report/FigureModel.h"

#include "tools/report/Subjects.h"
#include "tools/text/TextTable.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace sonmira::report {
namespace {

using text::fixed;

constexpr std::string_view kDPrime = "d\xE2\x80\xB2";
constexpr std::string_view kDash = "\xE2\x80\x93";

// Fewer answers than this per subject at a point, and the figure says how many it rests on.
constexpr int kFewTrials = 20;

// The title and caption that proportionPanel copies into its panel.
struct PanelText {
    std::string title;
    std::string caption;
};

// For example "1 subject" but "3 subjects".
std::string plural(std::size_t count, const std::string& word) {
    return std::to_string(count) + ' ' + word + (count == 1 ? "" : "s");
}

// Run numbers are listed only for a subject with more than one run, for example "S1 (runs 1, 3)".
std::string subjectLabel(const StudySubject& subject) {
    std::string label = subject.name.empty() ? "(no name)" : subject.name;
    if (subject.runNumbers.size() > 1) {
        std::string runs;
        for (const std::size_t number : subject.runNumbers) {
            runs += (runs.empty() ? "" : ", ") + std::to_string(number);
        }
        label += " (runs " + runs + ")";
    }
    return label;
}

// The mean's interval, none where every subject has the same value.
std::optional<FigureInterval> intervalOf(const AcrossSubjects& across) {
    // There is no interval without bounds, with an SD of 0, or with no SD at all, since
    // value_or(0) gives 0.
    if (!across.low || across.sd.value_or(0) == 0) {
        return std::nullopt;
    }
    return FigureInterval{*across.low, *across.high};
}

// For example "1.23 [0.80, 1.66]". When the SD is 0, "n/a (SD 0)" follows the mean in place of the
// bounds.
std::string intervalText(const AcrossSubjects& figure, int decimals) {
    std::string text = fixed(figure.mean, decimals);
    if (figure.sd && *figure.sd == 0) {
        return text + " n/a (SD 0)";
    }
    if (figure.low) {
        text += " [" + fixed(*figure.low, decimals) + ", " + fixed(*figure.high, decimals) + "]";
    }
    return text;
}

// The differencing figure decides whether there is a d' at all. With one subject the caption names
// that subject, taken from subjects.front().
std::string studyCaption(const std::vector<StudySubject>& subjects) {
    const StudyAcrossSubjects across = studyAcrossSubjects(subjects);
    if (!across.differencing) {
        return std::string(kDPrime) + ": none, it needs answers to same and different pairs";
    }
    const int n = across.differencing->n;
    std::string caption =
        n == 1 ? std::string(kDPrime) + " of " + subjectLabel(subjects.front()) + ": "
               : "Mean " + std::string(kDPrime) + " of " + std::to_string(n) + " subjects: ";
    caption += "differencing " + intervalText(*across.differencing, 2) +
               ", independent observation " + intervalText(*across.independentObservation, 2);
    // The interval note is added only for more than one subject, since one subject gets no bounds.
    return n > 1 ? caption + " (95% t-intervals)" : caption;
}

// A run's caption gives point estimates only, with no interval.
std::string runCaption(const Run& run) {
    const RunSummary summary = summarise(run);
    if (!summary.sensitivity) {
        return std::string(kDPrime) + ": none, it needs answers to same and different pairs";
    }
    return std::string(kDPrime) + " of this run: differencing " +
           fixed(summary.sensitivity->differencing.dPrime, 2) + ", independent observation " +
           fixed(summary.sensitivity->independentObservation, 2);
}

// The axis every panel of the study shares.
FigurePanel axisPanel(const PlotLayout& layout) {
    FigurePanel panel;
    for (const PlotSlot& slot : layout.same) {
        panel.axis.push_back({slot.label, slot.fullLabel, true});
    }
    for (const PlotSlot& slot : layout.different) {
        panel.axis.push_back({slot.label, slot.fullLabel, false});
    }
    panel.sameGroup = "same pairs";
    // For example, step 2 gives "different pairs, 2 steps apart, both orders".
    panel.differentGroup = layout.continuumStep
                               ? "different pairs, " + std::to_string(*layout.continuumStep) +
                                     (*layout.continuumStep == 1 ? " step" : " steps") +
                                     " apart, both orders"
                               : "different pairs";
    panel.xTitle =
        std::string(layout.continuumStep ? "continuum step" : "pair") +
        " (sounds by file name, shortened" +
        (layout.sharedPrefix.empty() ? "" : "; all begin \"" + layout.sharedPrefix + "\"") + ")";
    // Points are joined only for a continuum, whose slots follow the continuum's order.
    panel.joined = layout.continuumStep.has_value();
    panel.mean.values.assign(panel.axis.size(), std::nullopt);
    panel.intervals.assign(panel.axis.size(), std::nullopt);
    return panel;
}

// Same slots come first, then different ones, matching axisPanel, so counts[i] belongs to axis[i].
std::vector<AnswerCount> inAxisOrder(const SlotAnswers& answers) {
    std::vector<AnswerCount> counts = answers.same;
    counts.insert(counts.end(), answers.different.begin(), answers.different.end());
    return counts;
}

// A point with no answers is none rather than 0, so the figure leaves a gap there.
std::optional<double> proportion(const AnswerCount& count) {
    return count.answered > 0 ? std::optional(static_cast<double>(count.different) / count.answered)
                              : std::nullopt;
}

// The answers per series and point as a note when they are few, the range over all points.
std::optional<std::string> fewAnswersNote(const std::vector<std::vector<AnswerCount>>& counts,
                                          bool perSubject) {
    // Zero in fewest means that no answered point has been seen, and points with no answers are
    // skipped. Counts of 12, 20 and 15 give the range 12 to 20 joined by a dash, since 12 is below
    // kFewTrials.
    int fewest = 0;
    int most = 0;
    for (const auto& series : counts) {
        for (const AnswerCount& count : series) {
            if (count.answered > 0) {
                fewest = fewest == 0 ? count.answered : std::min(fewest, count.answered);
                most = std::max(most, count.answered);
            }
        }
    }
    // No note is given when no point was answered or every answered point has at least kFewTrials
    // answers.
    if (fewest == 0 || fewest >= kFewTrials) {
        return std::nullopt;
    }
    const std::string range =
        fewest == most ? std::to_string(fewest)
                       : std::to_string(fewest) + std::string(kDash) + std::to_string(most);
    return std::string(perSubject ? "answers per subject and pair: " : "answers per pair: ") +
           range;
}

// Proportions always use a fixed 0 to 1 scale with ticks every 0.25.
void proportionAxis(FigurePanel& panel) {
    panel.yTitle = "P(\"different\")";
    panel.low = 0;
    panel.high = 1;
    panel.step = 0.25;
    panel.tickDecimals = 2;
    panel.proportions = true;
}

// There is one series per subject, and labels must be at least as long as counts. A single series
// becomes the mean line on its own. With more, each point's mean uses only the subjects that have
// a value there, so n can differ from point to point.
FigurePanel proportionPanel(const PlotLayout& layout, const std::vector<FigureSeries>& labels,
                            const std::vector<std::vector<AnswerCount>>& counts, PanelText text) {
    FigurePanel panel = axisPanel(layout);
    proportionAxis(panel);
    panel.title = std::move(text.title);
    panel.caption = std::move(text.caption);
    // An empty counts list, meaning no subjects, or an empty axis leaves the panel with just its
    // text.
    if (counts.empty() || panel.axis.empty()) {
        panel.emptyText = "no trials";
        return panel;
    }
    for (std::size_t s = 0; s < counts.size(); ++s) {
        FigureSeries series{labels[s].label, {}};
        for (const AnswerCount& count : counts[s]) {
            series.values.push_back(proportion(count));
        }
        panel.subjects.push_back(std::move(series));
    }
    if (panel.subjects.size() == 1) {
        panel.mean = std::move(panel.subjects.front());
        panel.subjects.clear();
    } else {
        panel.mean.label = "mean of " + plural(panel.subjects.size(), "subject");
        for (std::size_t i = 0; i < panel.axis.size(); ++i) {
            std::vector<double> values;
            for (const FigureSeries& series : panel.subjects) {
                if (series.values[i]) {
                    values.push_back(*series.values[i]);
                }
            }
            if (const auto across = acrossSubjects(values)) {
                panel.mean.values[i] = across->mean;
                panel.intervals[i] = intervalOf(*across);
            }
        }
        panel.notes.push_back("bars: 95% t-interval of the mean, cut at 0 and 1; none where "
                              "every subject has the same value");
    }
    // The note says "per subject" only when more than one subject series remains.
    if (const auto note = fewAnswersNote(counts, panel.subjects.size() > 1)) {
        panel.notes.push_back(*note);
    }
    return panel;
}

// The caption of the response-time figure: the subjects' median RT of correct answers.
std::string timeCaption(const std::vector<std::string>& labels, const std::vector<double>& times) {
    const auto across = acrossSubjects(times);
    if (!across) {
        return "RT: none, no correct answer in a logged run";
    }
    if (across->n == 1) {
        return "Median RT of correct answers of " + labels.front() + ": " + fixed(across->mean, 1) +
               " ms";
    }
    std::string caption = "Mean of " + std::to_string(across->n) +
                          " subjects' median RT of correct answers: " + fixed(across->mean, 1) +
                          " ms";
    if (across->sd && *across->sd == 0) {
        return caption + " n/a (SD 0)";
    }
    if (across->low) {
        caption +=
            " [" + fixed(*across->low, 1) + ", " + fixed(*across->high, 1) + "] (95% t-interval)";
    }
    return caption;
}

// A step of 1, 2, 2.5 or 5 times a power of ten that cuts `span` into four to eight parts.
double tickStep(double span) {
    const double raw = span / 4;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 2.5, 5.0}) {
        if (factor * power >= raw) {
            return factor * power;
        }
    }
    return 10 * power;
}

// Same slots first, then different ones, as for the answer counts.
std::vector<std::vector<double>> inAxisOrder(const SlotTimes& times) {
    std::vector<std::vector<double>> all = times.same;
    all.insert(all.end(), times.different.begin(), times.different.end());
    return all;
}

// From 0, or the lowest value below it, to the highest, in whole ticks.
void timeAxis(FigurePanel& panel) {
    double low = 0;
    double high = 0;
    const auto extend = [&](const FigureSeries& series) {
        for (const auto& value : series.values) {
            if (value) {
                low = std::min(low, *value);
                high = std::max(high, *value);
            }
        }
    };
    for (const FigureSeries& series : panel.subjects) {
        extend(series);
    }
    extend(panel.mean);
    for (const auto& interval : panel.intervals) {
        if (interval) {
            low = std::min(low, interval->low);
            high = std::max(high, interval->high);
        }
    }
    // The floor of 1 keeps log10 away from zero when every value is 0 or there is none.
    panel.step = tickStep(std::max(high - low, 1.0));
    panel.low = std::floor(low / panel.step) * panel.step;
    // The top is at least one step, even when every value is 0.
    panel.high = std::max(std::ceil(high / panel.step), 1.0) * panel.step;
    panel.tickDecimals = panel.step < 1 ? 2 : 0;
    panel.proportions = false;
    panel.yTitle = "median RT (ms)";
}

// Each subject's per-point series is the median of all its answered, timed trials. The caption
// uses correctMedian, and only for subjects that have one. Subjects with no timed trials add no
// series, but their logged runs are still counted.
FigurePanel timePanel(const std::vector<StudyRun>& runs, const StudyTiming& timing,
                      const PlotLayout& layout) {
    FigurePanel panel = axisPanel(layout);
    std::vector<std::string> labels;
    std::vector<double> correctTimes;
    std::size_t loggedRuns = 0;
    for (const StudySubject& subject : studySubjects(runs)) {
        const std::vector<TimedTrial> trials = timedTrials(subject, runs, timing);
        for (const std::size_t number : subject.runNumbers) {
            // Run numbers start at 1, so the timing for run n is at index n - 1.
            loggedRuns += timing.runs[number - 1].timed() ? 1u : 0u;
        }
        if (trials.empty()) {
            continue;
        }
        FigureSeries series{subjectLabel(subject), {}};
        for (const std::vector<double>& times : inAxisOrder(slotTimes(layout, trials))) {
            series.values.push_back(quantileType7(times, 0.5));
        }
        panel.subjects.push_back(std::move(series));
        if (const auto time = correctMedian(trials)) {
            labels.push_back(subjectLabel(subject));
            correctTimes.push_back(*time);
        }
    }
    panel.title =
        "Median response time per pair, all answers: " + plural(panel.subjects.size(), "subject") +
        ", " + plural(loggedRuns, "logged run");
    panel.caption = timeCaption(labels, correctTimes);
    if (panel.subjects.size() == 1) {
        panel.mean = std::move(panel.subjects.front());
        panel.subjects.clear();
    } else if (!panel.subjects.empty()) {
        panel.mean.label = "mean of the medians";
        for (std::size_t i = 0; i < panel.axis.size(); ++i) {
            std::vector<double> medians;
            for (const FigureSeries& series : panel.subjects) {
                if (series.values[i]) {
                    medians.push_back(*series.values[i]);
                }
            }
            if (const auto across = acrossSubjects(medians)) {
                panel.mean.values[i] = across->mean;
                panel.intervals[i] = intervalOf(*across);
            }
        }
        panel.notes.push_back("bars: 95% t-interval of the mean; none where every subject has "
                              "the same value");
    }
    panel.notes.push_back("points: medians of every answered, logged trial (hits, misses, false "
                          "alarms and correct rejections); the caption: correct answers only");
    // timeAxis reads the mean and the intervals, so it must come after they are filled.
    timeAxis(panel);
    // With one subject its series has moved into the mean, so this check also covers that case.
    if (std::none_of(panel.mean.values.begin(), panel.mean.values.end(),
                     [](const auto& value) { return value.has_value(); })) {
        panel.emptyText = "no response times";
    }
    return panel;
}

} // namespace

// Each name pair in the layout points to its slot's list; a pair in both groups ends up in the
// different slot, because that group is indexed second. A trial is kept only with a non-negative
// response, an RT offset, and a pair found in the layout.
SlotTimes slotTimes(const PlotLayout& layout, const std::vector<TimedTrial>& trials) {
    SlotTimes times{std::vector<std::vector<double>>(layout.same.size()),
                    std::vector<std::vector<double>>(layout.different.size())};
    std::map<std::pair<std::string, std::string>, std::vector<double>*> byNames;
    const auto index = [&](const std::vector<PlotSlot>& slots,
                           std::vector<std::vector<double>>& values) {
        for (std::size_t i = 0; i < slots.size(); ++i) {
            for (const auto& names : slots[i].pairs) {
                byNames[names] = &values[i];
            }
        }
    };
    index(layout.same, times.same);
    index(layout.different, times.different);
    for (const TimedTrial& trial : trials) {
        const auto slot = byNames.find({trial.record->stim1, trial.record->stim2});
        if (trial.record->response >= 0 && trial.row->rtOffsetMs && slot != byNames.end()) {
            slot->second->push_back(*trial.row->rtOffsetMs);
        }
    }
    return times;
}

// An input with no runs returns early with noRuns set and every panel left empty. The times panel
// exists only when timing is given.
FigureModel figureModel(const std::vector<StudyFile>& files, const StudyTiming* timing,
                        FigureRuns withRuns) {
    FigureModel model;
    for (const StudyFile& file : files) {
        model.files += (model.files.empty() ? "" : ", ") + file.name;
    }
    const std::vector<StudyRun> runs = studyRuns(files);
    model.noRuns = runs.empty();
    if (runs.empty()) {
        return model;
    }
    const PlotLayout layout = plotLayout(runs);
    const std::vector<StudySubject> subjects = studySubjects(runs);
    std::vector<FigureSeries> labels;
    std::vector<std::vector<AnswerCount>> counts;
    for (const StudySubject& subject : subjects) {
        labels.push_back({subjectLabel(subject), {}});
        counts.push_back(inAxisOrder(slotAnswers(layout, subject.trials)));
    }
    model.study = proportionPanel(
        layout, labels, counts,
        {"Proportion of \"different\" answers per pair: " + plural(subjects.size(), "subject") +
             ", " + plural(runs.size(), "run"),
         studyCaption(subjects)});
    if (timing != nullptr) {
        model.times = timePanel(runs, *timing, layout);
    }
    // Run panels are made only when requested and when there is more than one run, since a single
    // run's panel would repeat the study panel.
    for (std::size_t i = 0; withRuns == FigureRuns::Included && runs.size() > 1 && i < runs.size();
         ++i) {
        const StudyRun& run = runs[i];
        model.runs.push_back(proportionPanel(
            layout, {{"run " + std::to_string(run.number), {}}},
            {inAxisOrder(slotAnswers(layout, *run.run))},
            {"Run " + std::to_string(run.number) + " (" + run.file->name + ", line " +
                 std::to_string(run.run->firstLine) + "), subject \"" + run.run->subject + "\"",
             runCaption(*run.run)}));
    }
    return model;
}

} // namespace sonmira::report
