// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/check/CheckReport.h"
#include "tools/check/SessionFindings.h"

#include "media/Pause.h"
#include "setup/ParameterFile.h"
#include "tools/check/OutputFindings.h"
#include "tools/check/SoundFindings.h"
#include "tools/text/FittedText.h"
#include "tools/text/TextTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <utility>

namespace sonmira::check {
namespace {

using text::Align;
using text::fixed;
using text::TextTable;

// Splits on newlines and keeps the widest display width. Empty text gives 0. writePairTable uses
// it to decide whether the wide layout fits.
std::size_t maxLineWidth(const std::string& text) {
    std::size_t widest = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        widest = std::max(widest, text::displayWidth(line));
    }
    return widest;
}

// The peak is a linear amplitude turned into decibels with 20·log10, so 0.5 gives "-6.0 dBFS". A
// zero peak reads "silent" and is never passed to log10.
std::string peakText(double peak) {
    return peak > 0.0 ? fixed(20.0 * std::log10(peak), 1) + " dBFS" : "silent";
}

// 1 gives "mono", 2 gives "stereo" and any other count gives e.g. "6 ch".
std::string channelText(int channels) {
    return channels == 1 ? "mono" : channels == 2 ? "stereo" : std::to_string(channels) + " ch";
}

// Appends six cells in the order of writePairs' headers. A sound that is missing or does not play
// gets five placeholder cells after its name, so every row keeps the same column count.
void addSoundCells(std::vector<std::string>& row, const std::string& name,
                   const std::optional<std::size_t>& index, const ExperimentCheck& check) {
    // An empty name would leave a blank cell that looks like a layout gap, so it is shown as
    // "(empty)".
    row.push_back(name.empty() ? "(empty)" : name);
    if (!index || !check.sounds[*index].playable()) {
        row.insert(row.end(), {"-", "-", "-", "does not play", ""});
        return;
    }
    const SoundReport& sound = check.sounds[*index];
    row.insert(row.end(), {fixed(sound.seconds, 3) + " s", std::to_string(sound.rate) + " Hz",
                           channelText(sound.channels), sound.format, peakText(sound.peak)});
}

// A two-column label and value table. The pair count and pause labels also name the key the file
// uses, in the form "Pairs (key):".
void writeParameters(std::ostream& out, const ExperimentCheck& check, std::size_t width) {
    const auto& params = check.params;
    TextTable table({Align::Left, Align::Left});
    table.addRow({"Parameter file:", check.parameterFile});
    table.addRow({"Experiment folder:", check.folder});
    const auto named = [](std::string_view label, const setup::ParameterKey& key) {
        return std::string(label) + " (" + std::string(key.key) + "):";
    };
    table.addRow({named("Pairs", setup::kPairCountKey), std::to_string(params.NStimuli)});
    table.addRow({named("Pause", setup::kIsiKey), std::to_string(params.Isi) + " ms"});
    // Only the value 1 is described as tick-or-cross feedback; every other value is described as
    // none.
    table.addRow({"Feedback:",
                  std::to_string(params.Feedback) +
                      (params.Feedback == 1 ? " (tick or cross after each answer)" : " (none)")});
    table.addRow({"Repeats:", std::to_string(params.Repeats)});
    table.writeFitted(out, width);
}

// The columns of a table of pairs: those given for each of the two sounds (the first is the
// sound's name), and those of the pair as a whole, which follow both.
struct PairColumns {
    std::vector<std::string> soundHeaders;
    std::vector<Align> soundAlign;
    std::vector<std::string> pairHeaders;
    std::vector<Align> pairAlign;
};

// The cells of one pair: stim1 and stim2 each follow soundHeaders, and pair follows pairHeaders.
struct PairCells {
    std::vector<std::string> stim1;
    std::vector<std::string> stim2;
    std::vector<std::string> pair;
};

// The two sounds of each pair side by side when that fits the width, and on two lines of their
// own otherwise, the second holding the pair's own cells.
void writePairTable(std::ostream& out, std::size_t width, const PairColumns& columns,
                    const std::vector<std::pair<std::int32_t, PairCells>>& pairs) {
    // The wide layout is Pair, then each sound's columns with its first header replaced by "Stim1"
    // or "Stim2" (hence begin() + 1), then the pair columns. For the cue table that is Pair,
    // Stim1, RMS, Loudness, Stim2, RMS, Loudness, Level diff., Length diff.
    std::vector<Align> wideAlign{Align::Right};
    std::vector<std::string> wideHeader{"Pair"};
    for (const char* stim : {"Stim1", "Stim2"}) {
        wideAlign.insert(wideAlign.end(), columns.soundAlign.begin(), columns.soundAlign.end());
        wideHeader.push_back(stim);
        wideHeader.insert(wideHeader.end(), columns.soundHeaders.begin() + 1,
                          columns.soundHeaders.end());
    }
    wideAlign.insert(wideAlign.end(), columns.pairAlign.begin(), columns.pairAlign.end());
    wideHeader.insert(wideHeader.end(), columns.pairHeaders.begin(), columns.pairHeaders.end());
    TextTable wide(wideAlign);
    wide.addRow(wideHeader);
    for (const auto& [index, cells] : pairs) {
        std::vector<std::string> row{std::to_string(index)};
        row.insert(row.end(), cells.stim1.begin(), cells.stim1.end());
        row.insert(row.end(), cells.stim2.begin(), cells.stim2.end());
        row.insert(row.end(), cells.pair.begin(), cells.pair.end());
        wide.addRow(std::move(row));
    }
    // The wide table is rendered into a string so it can be measured first. If any line exceeds
    // `width` it is discarded and the stacked layout is written instead.
    std::ostringstream wideText;
    wide.write(wideText);
    if (maxLineWidth(wideText.str()) <= width) {
        out << wideText.str();
        return;
    }

    // The stacked layout adds a "Sound" label column and puts one sound per row, so it needs only
    // one set of sound columns.
    std::vector<Align> stackedAlign{Align::Right, Align::Left};
    stackedAlign.insert(stackedAlign.end(), columns.soundAlign.begin(), columns.soundAlign.end());
    stackedAlign.insert(stackedAlign.end(), columns.pairAlign.begin(), columns.pairAlign.end());
    std::vector<std::string> stackedHeader{"Pair", "Sound"};
    stackedHeader.insert(stackedHeader.end(), columns.soundHeaders.begin(),
                         columns.soundHeaders.end());
    stackedHeader.insert(stackedHeader.end(), columns.pairHeaders.begin(),
                         columns.pairHeaders.end());
    TextTable stacked(stackedAlign);
    stacked.addRow(stackedHeader);
    for (const auto& [index, cells] : pairs) {
        // Only the first row of a pair carries its number, so the two rows read as one pair.
        std::vector<std::string> first{std::to_string(index), "Stim1"};
        first.insert(first.end(), cells.stim1.begin(), cells.stim1.end());
        // Pads the first row with empty pair cells up to the full column count, which the second
        // row reaches through its pair cells.
        first.resize(stackedAlign.size());
        stacked.addRow(std::move(first));
        // What belongs to the pair (its differences, second minus first) follows both sounds.
        std::vector<std::string> second{"", "Stim2"};
        second.insert(second.end(), cells.stim2.begin(), cells.stim2.end());
        second.insert(second.end(), cells.pair.begin(), cells.pair.end());
        stacked.addRow(std::move(second));
    }
    // Even stacked, the table may be wider than `width`, so writeFitted is left to lay it out for
    // that width.
    stacked.writeFitted(out, width);
}

std::vector<std::string> soundCells(const std::string& name,
                                    const std::optional<std::size_t>& index,
                                    const ExperimentCheck& check) {
    std::vector<std::string> row;
    addSoundCells(row, name, index, check);
    return row;
}

// One row per pair, in the file's order. pairSounds is parallel to params.Pairs, so index i gives
// the sounds of pair i. This table has no pair columns.
void writePairs(std::ostream& out, const ExperimentCheck& check, std::size_t width) {
    const PairColumns columns{{"Name", "Length", "Rate", "Channels", "Format", "Peak"},
                              std::vector<Align>(6, Align::Left),
                              {},
                              {}};
    std::vector<std::pair<std::int32_t, PairCells>> pairs;
    for (std::size_t i = 0; i < check.params.Pairs.size(); ++i) {
        const setup::Pdata& pair = check.params.Pairs[i];
        pairs.push_back({pair.Index,
                         {soundCells(pair.Stim1, check.pairSounds[i].stim1, check),
                          soundCells(pair.Stim2, check.pairSounds[i].stim2, check),
                          {}}});
    }
    out << '\n';
    writePairTable(out, width, columns, pairs);
}

// One decimal plus the unit, or "-" when the sound has no such measure.
std::string optionalLevel(const std::optional<double>& level, const char* unit) {
    return level ? fixed(*level, 1) + " " + unit : "-";
}

// Gives null both for an empty name and for a sound that does not play, so callers treat the two
// alike.
const SoundReport* playableSound(const ExperimentCheck& check,
                                 const std::optional<std::size_t>& index) {
    return index && check.sounds[*index].playable() ? &check.sounds[*index] : nullptr;
}

// Stays empty for a "same" pair or when either sound is missing or does not play; the tables then
// show "-" and the TSV shows empty cells.
struct PairCueFigures {
    std::optional<LevelDifference> level;
    std::optional<double> lengthMs;
};

// Only a "different" pair has cues: a same pair plays one file twice.
PairCueFigures pairCueFigures(const ExperimentCheck& check, std::size_t i) {
    const setup::Pdata& pair = check.params.Pairs[i];
    const SoundReport* first = playableSound(check, check.pairSounds[i].stim1);
    const SoundReport* second = playableSound(check, check.pairSounds[i].stim2);
    // Pairs are compared by name, so two identical names count as "same" and get no cue figures.
    if (pair.Stim1 == pair.Stim2 || !first || !second) {
        return {};
    }
    // Second minus first, in milliseconds: sounds of 0.512 s and 0.500 s give 12.0 ms.
    return {levelDifference(*first, *second), 1000.0 * (second->seconds - first->seconds)};
}

std::vector<std::string> cueCells(const std::string& name, const SoundReport* sound) {
    return {name.empty() ? "(empty)" : name,
            sound ? optionalLevel(sound->cues.rmsDbfs, "dBFS") : "-",
            sound ? optionalLevel(sound->cues.loudnessLufs, "LUFS") : "-"};
}

// The same pair layout as writePairs, but with levels for each sound and the pair's differences as
// their own columns.
void writeCueTable(std::ostream& out, const ExperimentCheck& check, std::size_t width) {
    const PairColumns columns{{"Name", "RMS", "Loudness"},
                              {Align::Left, Align::Right, Align::Right},
                              {"Level diff.", "Length diff."},
                              {Align::Right, Align::Right}};
    std::vector<std::pair<std::int32_t, PairCells>> pairs;
    for (std::size_t i = 0; i < check.params.Pairs.size(); ++i) {
        const setup::Pdata& pair = check.params.Pairs[i];
        const PairCueFigures figures = pairCueFigures(check, i);
        pairs.push_back({pair.Index,
                         {cueCells(pair.Stim1, playableSound(check, check.pairSounds[i].stim1)),
                          cueCells(pair.Stim2, playableSound(check, check.pairSounds[i].stim2)),
                          {figures.level ? fixed(figures.level->decibels, 1) +
                                               (figures.level->measure == "RMS" ? " dB" : " LU")
                                         : "-",
                           figures.lengthMs ? fixed(*figures.lengthMs, 1) + " ms" : "-"}}});
    }
    out << "\nStimulus cues (level and length differences of \"different\" pairs, second "
           "minus first):\n";
    writePairTable(out, width, columns, pairs);
}

// Collects the RMS and loudness of every playable sound that has them and prints the lowest, the
// highest and their difference. RMS levels of -23.4 and -20.1 give "-23.4 to -20.1 dBFS (spread
// 3.3 dB)".
void writeLevelSpread(std::ostream& out, const ExperimentCheck& check) {
    std::vector<double> rms;
    std::vector<double> loudness;
    for (const SoundReport& sound : check.sounds) {
        if (sound.playable() && sound.cues.rmsDbfs) {
            rms.push_back(*sound.cues.rmsDbfs);
        }
        if (sound.playable() && sound.cues.loudnessLufs) {
            loudness.push_back(*sound.cues.loudnessLufs);
        }
    }
    const auto spread = [](const std::vector<double>& levels, const char* unit, const char* step) {
        const auto [low, high] = std::minmax_element(levels.begin(), levels.end());
        return fixed(*low, 1) + " to " + fixed(*high, 1) + " " + unit + " (spread " +
               fixed(*high - *low, 1) + " " + step + ")";
    };
    // Returning here keeps `spread` from reading the results of minmax_element on an empty list.
    // It also means loudness is never printed when no sound has an RMS level.
    if (rms.empty()) {
        return;
    }
    out << "Level over " << rms.size() << (rms.size() == 1 ? " sound" : " sounds") << ": RMS "
        << spread(rms, "dBFS", "dB");
    if (!loudness.empty()) {
        out << "; integrated loudness over " << loudness.size() << " of 400 ms or more "
            << spread(loudness, "LUFS", "LU");
    }
    out << '\n';
}

// Errors are counted and warnings are the rest. Zero reads "no" and any count other than one gets
// a plural "s", e.g. "no errors, 2 warnings".
void writeFindings(std::ostream& out, const ExperimentCheck& check) {
    const auto errors =
        std::count_if(check.findings.begin(), check.findings.end(),
                      [](const Finding& f) { return f.severity == Severity::Error; });
    const auto warnings = static_cast<std::ptrdiff_t>(check.findings.size()) - errors;
    const auto counted = [](std::ptrdiff_t count, const std::string& what) {
        return (count == 0 ? std::string("no") : std::to_string(count)) + " " + what +
               (count == 1 ? "" : "s");
    };
    out << "\nFindings: " << counted(errors, "error") << ", " << counted(warnings, "warning")
        << '\n';
    // Printed in stored order, which puts errors first.
    for (const Finding& finding : check.findings) {
        out << (finding.severity == Severity::Error ? "  error: " : "  warning: ") << finding.text
            << '\n';
    }
}

// Negative Repeats is shown as 0, matching how expectedRunLength counts it. The pause shown is the
// one pauseForIsi gives for Isi, the same value the run length uses.
void writeRunLength(std::ostream& out, const ExperimentCheck& check) {
    const auto& params = check.params;
    const RunLength& length = check.runLength;
    out << "\nExpected length of a run: " << clockTime(length.seconds) << " ("
        << std::max(params.Repeats, 0) << (params.Repeats == 1 ? " repeat x " : " repeats x ")
        << params.Pairs.size() << " pairs: both sounds, the " << media::pauseForIsi(params.Isi)
        << " ms pause and 1 s after each answer; answer time excluded)";
    // Pairs with an unplayable sound add no time, so the total is only a lower bound when this
    // count is non-zero.
    if (length.pairsLeftOut > 0) {
        out << ", not counting " << length.pairsLeftOut << " pair"
            << (length.pairsLeftOut == 1 ? "" : "s") << " whose sounds do not play";
    }
    out << '\n';
}

} // namespace

// Rounds to tenths before splitting, so any carry happens first: 59.96 s becomes 600 tenths and
// reads "1:00.0", not "0:60.0". 65.3 s reads "1:05.3". From an hour on, 3725.4 s gives hours 1,
// minutes 2 and rest 5.4, floored to 5, so it reads "1:02:05".
std::string clockTime(double seconds) {
    const auto tenths = static_cast<long long>(std::llround(seconds * 10.0));
    const long long hours = tenths / 36000;
    const long long minutes = tenths / 600 % 60;
    const double rest = static_cast<double>(tenths % 600) / 10.0;
    char buffer[64];
    if (hours > 0) {
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02.0f", hours, minutes,
                      std::floor(rest));
    } else {
        std::snprintf(buffer, sizeof buffer, "%lld:%04.1f", minutes, rest);
    }
    return buffer;
}

// The sections go in reading order: parameters, output, pairs, cues, level spread, findings and
// run length.
void writeCheckReport(std::ostream& target, const ExperimentCheck& check, std::size_t width) {
    // Every line reaches the terminal within its width, also the long findings; the tables
    // are laid out for the width before they get there.
    text::FittedStream out(target, width);
    writeParameters(out, check, width);
    writeOutput(out, check);
    writePairs(out, check, width);
    writeCueTable(out, check, width);
    writeLevelSpread(out, check);
    writeFindings(out, check);
    writeRunLength(out, check);
    // Screens are surveyed only when the file has a [Window] section, so this text is only written
    // then.
    if (check.placesWindow) {
        out << '\n' << testWindowText(check.params.Session.Window, check.screens);
    }
}

} // namespace sonmira::check

namespace sonmira::check {
namespace {

// An absent figure becomes an empty cell rather than a placeholder, so programs reading the table
// see no value.
std::string tsvNumber(const std::optional<double>& value, int decimals) {
    return value ? text::fixed(*value, decimals) : "";
}

// Writes nine cells, each preceded by a tab and matching the nine headers per sound. A missing
// sound writes nine bare tabs, so the row keeps its column count.
void writeTsvSound(std::ostream& out, const SoundReport* sound) {
    if (!sound) {
        out << "\t\t\t\t\t\t\t\t\t";
        return;
    }
    const SoundCues& cues = sound->cues;
    // The peak is in dBFS with two decimals and left empty when silent. The abrupt onset and
    // offset flags are written as 1 or 0.
    out << '\t' << text::fixed(sound->seconds, 6) << '\t' << sound->rate << '\t' << sound->channels
        << '\t'
        << tsvNumber(
               sound->peak > 0.0 ? std::optional(20.0 * std::log10(sound->peak)) : std::nullopt, 2)
        << '\t' << tsvNumber(cues.rmsDbfs, 2) << '\t' << tsvNumber(cues.loudnessLufs, 2) << '\t'
        << text::fixed(cues.dcOffset, 6) << '\t' << (cues.abruptOnset ? 1 : 0) << '\t'
        << (cues.abruptOffset ? 1 : 0);
}

} // namespace

// The header has 4 + 2×9 + 3 = 25 columns, and every row below writes the same number.
void writeCheckTsv(std::ostream& out, const ExperimentCheck& check) {
    out << "pair\tstim1\tstim2\tkind";
    for (const char* stim : {"stim1", "stim2"}) {
        for (const char* column : {"length_s", "rate", "channels", "peak_dbfs", "rms_dbfs",
                                   "loudness_lufs", "dc_offset", "abrupt_onset", "abrupt_offset"}) {
            out << '\t' << stim << '_' << column;
        }
    }
    out << "\tlevel_difference_db\tlevel_measure\tlength_difference_ms\n";
    for (std::size_t i = 0; i < check.params.Pairs.size(); ++i) {
        const setup::Pdata& pair = check.params.Pairs[i];
        out << pair.Index << '\t' << pair.Stim1 << '\t' << pair.Stim2 << '\t'
            << (pair.Stim1 == pair.Stim2 ? "same" : "different");
        writeTsvSound(out, playableSound(check, check.pairSounds[i].stim1));
        writeTsvSound(out, playableSound(check, check.pairSounds[i].stim2));
        const PairCueFigures figures = pairCueFigures(check, i);
        // Without level figures the extra "\t" still opens an empty measure cell, so the row keeps
        // three trailing cells: level, measure and length difference.
        out << '\t'
            << (figures.level
                    ? text::fixed(figures.level->decibels, 3) + '\t' + figures.level->measure
                    : std::string("\t"))
            << '\t' << tsvNumber(figures.lengthMs, 3) << '\n';
    }
}

} // namespace sonmira::check
