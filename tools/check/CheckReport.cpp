#include "tools/check/CheckReport.h"

#include "media/Pause.h"
#include "tools/text/TextTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sonmira::check {
namespace {

using text::Align;
using text::fixed;
using text::TextTable;

std::string peakText(double peak) {
    return peak > 0.0 ? fixed(20.0 * std::log10(peak), 1) + " dBFS" : "silent";
}

std::string channelText(int channels) {
    return channels == 1 ? "mono" : channels == 2 ? "stereo" : std::to_string(channels) + " ch";
}

void addSoundCells(std::vector<std::string>& row, const std::string& name,
                   const std::optional<std::size_t>& index, const ExperimentCheck& check) {
    row.push_back(name.empty() ? "(empty)" : name);
    if (!index || !check.sounds[*index].playable()) {
        row.insert(row.end(), {"-", "-", "-", "does not play", ""});
        return;
    }
    const SoundReport& sound = check.sounds[*index];
    row.insert(row.end(), {fixed(sound.seconds, 3) + " s", std::to_string(sound.rate) + " Hz",
                           channelText(sound.channels), sound.format, peakText(sound.peak)});
}

void writeParameters(std::ostream& out, const ExperimentCheck& check) {
    const auto& params = check.params;
    TextTable table({Align::Left, Align::Left});
    table.addRow({"Parameter file:", check.parameterFile});
    table.addRow({"Experiment folder:", check.folder});
    table.addRow({"Pairs (nStimuli):", std::to_string(params.NStimuli)});
    table.addRow({"Pause (isi):", std::to_string(params.Isi) + " ms"});
    table.addRow({"Feedback:",
                  std::to_string(params.Feedback) +
                      (params.Feedback == 1 ? " (tick or cross after each answer)" : " (none)")});
    table.addRow({"Repeats:", std::to_string(params.Repeats)});
    table.write(out);
}

void writePairs(std::ostream& out, const ExperimentCheck& check) {
    const std::vector<Align> sound(6, Align::Left);
    std::vector<Align> columns{Align::Right};
    for (int stim = 0; stim < 2; ++stim) {
        columns.insert(columns.end(), sound.begin(), sound.end());
    }
    TextTable table(columns);
    table.addRow({"Pair", "Stim1", "Length", "Rate", "Channels", "Format", "Peak", "Stim2",
                  "Length", "Rate", "Channels", "Format", "Peak"});
    for (std::size_t i = 0; i < check.params.Pairs.size(); ++i) {
        const setup::Pdata& pair = check.params.Pairs[i];
        std::vector<std::string> row{std::to_string(pair.Index)};
        addSoundCells(row, pair.Stim1, check.pairSounds[i].stim1, check);
        addSoundCells(row, pair.Stim2, check.pairSounds[i].stim2, check);
        table.addRow(std::move(row));
    }
    out << '\n';
    table.write(out);
}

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
    for (const Finding& finding : check.findings) {
        out << (finding.severity == Severity::Error ? "  error:   " : "  warning: ") << finding.text
            << '\n';
    }
}

void writeRunLength(std::ostream& out, const ExperimentCheck& check) {
    const auto& params = check.params;
    const RunLength& length = check.runLength;
    out << "\nExpected length of a run: " << clockTime(length.seconds) << " ("
        << std::max(params.Repeats, 0) << (params.Repeats == 1 ? " repeat x " : " repeats x ")
        << params.Pairs.size() << " pairs: both sounds, the " << media::pauseForIsi(params.Isi)
        << " ms pause and 1 s after each answer; answer time excluded)";
    if (length.pairsLeftOut > 0) {
        out << ", not counting " << length.pairsLeftOut << " pair"
            << (length.pairsLeftOut == 1 ? "" : "s") << " whose sounds do not play";
    }
    out << '\n';
}

} // namespace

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

void writeCheckReport(std::ostream& out, const ExperimentCheck& check) {
    writeParameters(out, check);
    writePairs(out, check);
    writeFindings(out, check);
    writeRunLength(out, check);
}

} // namespace sonmira::check
