// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/check/OutputFindings.h"

#include "media/server/OtherStreams.h"
#include "media/server/OutputChecks.h"
#include "tools/check/FindingText.h"
#include "tools/text/TextTable.h"

namespace sonmira::check {

namespace {

using media::server::describe;
using text::fixed;

// Picks the singular only for exactly 1, so 2 gives "2 channels" and 0 gives "0 channels".
std::string channelCount(int channels) {
    return std::to_string(channels) + (channels == 1 ? " channel" : " channels");
}

// The names of the playable sounds for which `differs` holds.
template <typename Differs>
std::vector<std::string> soundsWhere(const ExperimentCheck& check, Differs differs) {
    std::vector<std::string> names;
    // Walks check.sounds and check.soundNames by the same index, so the two must be as long as
    // each other and in the same order. Sounds that are not playable are skipped before `differs`
    // is called, so it never sees them.
    for (std::size_t i = 0; i < check.sounds.size(); ++i)
        if (check.sounds[i].playable() && differs(check.sounds[i]))
            names.push_back(inQuotes(check.soundNames[i]));
    return names;
}

} // namespace

// Each kind of warning names all its sounds in a single finding. The rate and channel warnings
// need a sink the server named, and the loudness warning needs level= in the settings. A sound
// without a measured RMS never counts as loud.
std::vector<Finding> outputFindings(const ExperimentCheck& check) {
    const OutputSurvey& survey = check.output;
    std::vector<Finding> findings;
    if (const auto& sink = survey.sink) {
        const auto resampled =
            soundsWhere(check, [&](const SoundReport& sound) { return sound.rate != sink->rate; });
        if (!resampled.empty())
            findings.push_back({Severity::Warning,
                                shortList(resampled) + ": the server resamples to the output's " +
                                    std::to_string(sink->rate) +
                                    " Hz, so the samples heard are not the file's"});
        const auto remixed = soundsWhere(
            check, [&](const SoundReport& sound) { return sound.channels != sink->channels; });
        if (!remixed.empty())
            findings.push_back({Severity::Warning, shortList(remixed) +
                                                       ": the server remixes to the output's " +
                                                       channelCount(sink->channels) +
                                                       ", so the samples heard are "
                                                       "not the file's"});
    }
    if (const auto& level = survey.settings.level) {
        // With level=80 and a sound at -10 dBFS RMS, soundLevelDbSpl gives 80 - 10 + 20 = 90 dB
        // SPL, which is above 85, so the sound is listed.
        const auto loud = soundsWhere(check, [&](const SoundReport& sound) {
            return sound.cues.rmsDbfs &&
                   soundLevelDbSpl(*level, *sound.cues.rmsDbfs) > kLoudLevelDbSpl;
        });
        if (!loud.empty())
            findings.push_back({Severity::Warning, shortList(loud) + ": above " +
                                                       fixed(kLoudLevelDbSpl, 0) +
                                                       " dB SPL at the calibrated volume"});
    }
    return findings;
}

// One of four descriptions of the output is chosen in this order: an ALSA device name wins even
// when a server answered, then no server, then a server without the named or default sink, then
// the sink's facts. The level table follows whichever case held, as long as level= is set.
void writeOutput(std::ostream& out, const ExperimentCheck& check) {
    const OutputSurvey& survey = check.output;
    const std::string& device = survey.settings.device;
    out << "\nOutput: ";
    if (media::server::isAlsaDevice(device))
        out << device << " (an ALSA device, played to without a sound server; its rate and "
            << "volume are not known here)\n";
    else if (!survey.serverAnswered)
        out << (device.empty() ? std::string("the default") : inQuotes(device))
            << " (no sound server answers; the program plays to ALSA's default device)\n";
    else if (!survey.sink)
        out << (device.empty() ? std::string("the default (the server has none)")
                               : inQuotes(device) + " (does not exist)")
            << '\n';
    else {
        const auto& sink = *survey.sink;
        // "the default" is added only when the settings name no device, and ", not muted" only for
        // an unmuted sink; a muted one gets no suffix here.
        out << sink.name << " (" << sink.description << ")"
            << (device.empty() ? ", the default" : "") << ": " << sink.rate << " Hz, "
            << sink.sampleFormat << ", " << channelCount(sink.channels) << ", volume "
            << describe(sink.volume) << (sink.volume.muted ? "" : ", not muted") << '\n';
        out << "Other programs playing there now: "
            << (survey.others.empty() ? std::string("none")
                                      : media::server::streamNames(survey.others))
            << '\n';
    }
    // Without level= there is no calibration to scale by, so the report ends with the output
    // lines.
    if (!survey.settings.level)
        return;
    out << "Levels at the calibrated volume (level=" << fixed(*survey.settings.level, 1)
        << " dB SPL for the calibration tone";
    if (survey.settings.volume)
        out << " at volume=" << *survey.settings.volume << " %";
    out << "):\n";
    // Names go in the left column and levels in the right column, right-aligned; with one decimal
    // each and the same suffix, the numbers line up.
    text::TextTable table({text::Align::Left, text::Align::Right});
    for (std::size_t i = 0; i < check.sounds.size(); ++i) {
        const SoundReport& sound = check.sounds[i];
        // Only playable sounds with a measured RMS get a row, the same sounds outputFindings can
        // call loud. Each name is indented and shown without quotes.
        if (sound.playable() && sound.cues.rmsDbfs)
            table.addRow({"  " + check.soundNames[i],
                          fixed(soundLevelDbSpl(*survey.settings.level, *sound.cues.rmsDbfs), 1) +
                              " dB SPL"});
    }
    table.write(out);
}

} // namespace sonmira::check
