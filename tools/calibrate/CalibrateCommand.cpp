// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/calibrate/CalibrateCommand.h"

#include "media/portaudio/OutputDevice.h"
#include "media/server/OutputChecks.h"
#include "media/server/PulseServer.h"
#include "setup/OutputKeys.h"
#include "setup/ProfileEditor.h"
#include "setup/ProfileFile.h"
#include "tools/calibrate/CalibrationSignal.h"
#include "tools/calibrate/EditableFile.h"
#include "tools/calibrate/LoopPlayer.h"
#include "tools/calibrate/OutputKeysWriter.h"
#include "tools/calibrate/RemovedOnSignal.h"
#include "tools/text/CommandLine.h"

#include <CLI/CLI.hpp>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>

namespace sonmira::calibrate {

namespace {

namespace server = media::server;

// How often the status line is read afresh while the experimenter turns the volume.
constexpr int kStatusIntervalMs = 200;

// Holds the status line to show and, when a sink was found, a copy of it for the rate, name and
// volume checks later on.
struct OutputNow {
    std::string line;                 // the status line
    std::optional<server::Sink> sink; // none: an ALSA device or no server
};

// Three cases return early: an ALSA device (no server is asked), no connection, or no sink chosen
// from the settings. Otherwise the line gives the sink's name, rate and volume, plus one note per
// own stream whose volume does not pass the sound unchanged.
OutputNow readOutput(server::PulseServer* connection, const media::OutputSettings& settings) {
    OutputNow now;
    if (server::isAlsaDevice(settings.device)) {
        now.line = settings.device + ": an ALSA device, its volume cannot be read here";
        return now;
    }
    if (connection == nullptr) {
        now.line = "no sound server answers: playing to ALSA's default device";
        return now;
    }
    const server::ServerState state = connection->read(server::ownRestoreKey());
    if (const server::Sink* sink = server::chosenSink(settings, state))
        now.sink = *sink;
    if (!now.sink) {
        now.line = "the output is gone";
        return now;
    }
    now.line = now.sink->name + "  " + std::to_string(now.sink->rate) + " Hz  volume " +
               server::describe(now.sink->volume) + (now.sink->volume.muted ? "" : ", not muted");
    for (const server::OwnStream& stream : state.ownStreams)
        if (!server::passesUnchanged(stream.volume))
            now.line += "  (this program's stream: " + server::describe(stream.volume) + ")";
    return now;
}

// Reads one line from `input`, waiting at most `timeoutMs`; nothing when none came yet.
// A closed input counts as an empty line. `pending` keeps what was read beyond the line.
std::optional<std::string> lineFrom(int input, int timeoutMs, std::string& pending) {
    // A line left in `pending` from an earlier read is returned at once, without waiting.
    if (const std::size_t end = pending.find('\n'); end != std::string::npos) {
        std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        return line;
    }
    pollfd wait{input, POLLIN, 0};
    // A timeout or a poll error counts as no line yet.
    if (::poll(&wait, 1, timeoutMs) <= 0)
        return std::nullopt;
    char buffer[256];
    const ssize_t n = ::read(input, buffer, sizeof buffer);
    // At end of input or a read error, whatever is pending comes back as the last line (possibly
    // empty) and is cleared. Callers' loops therefore end when input closes.
    if (n <= 0)
        return std::exchange(pending, {});
    pending.append(buffer, static_cast<std::size_t>(n));
    // Bytes past the first newline stay in `pending` for the next call.
    const std::size_t end = pending.find('\n');
    if (end == std::string::npos)
        return std::nullopt;
    std::string line = pending.substr(0, end);
    pending.erase(0, end + 1);
    return line;
}

std::string trimmed(std::string text) {
    // '\r' is counted as blank, so a line typed with CRLF endings still parses.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.back()))
        text.pop_back();
    while (!text.empty() && blank(text.front()))
        text.erase(0, 1);
    return text;
}

// The keys of the output section whose values cannot be read, as "key=value": the values
// this calibration measures replace them.
std::vector<std::string> unreadableKeys(const setup::ProfileFile& file) {
    // Keys that are absent or empty are not listed. Volume is checked before level, so an
    // unreadable volume is always first, which runCalibrate relies on.
    std::vector<std::string> keys;
    const auto check = [&](std::string_view key, bool (*readable)(std::string_view)) {
        const std::optional<std::string_view> value = file.view(setup::kOutputSection, key);
        if (value && !value->empty() && !readable(*value))
            keys.push_back(std::string(key) + "=" + std::string(*value));
    };
    check(setup::kVolumeKey,
          [](std::string_view v) { return setup::parseVolumePercent(v).has_value(); });
    check(setup::kLevelKey, [](std::string_view v) { return setup::parseLevel(v).has_value(); });
    return keys;
}

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    // E.g. {"volume=x", "level=y"} gives "volume=x and level=y".
    for (const std::string& item : items)
        text += (text.empty() ? "" : " and ") + item;
    return text;
}

std::string describe(const OutputKeyValues& values) {
    // The volume part is left out when no volume was measured.
    return "device=" + values.device + (values.volume.empty() ? "" : ", volume=" + values.volume) +
           ", level=" + values.level;
}

} // namespace

int runCalibrate(const std::vector<std::string>& arguments, int input, std::ostream& out,
                 std::ostream& err, bool outIsTerminal) {
    CLI::App app("Plays the calibration signal (1000 Hz, RMS 0.1 of full scale) through an "
                 "experiment's output and writes the output, its volume and the level measured "
                 "into the parameter file.",
                 "sonmira-calibrate");
    text::addStandardFlags(app);
    std::string parameterFile;
    std::optional<std::string> levelText;
    std::string sound;
    bool noWrite = false;
    app.add_option("--level", levelText, "the level the meter read, in dB SPL (not asked then)")
        ->option_text("DB");
    app.add_option("--sound", sound, "plays this sound file looped instead of the tone")
        ->option_text("FILE");
    app.add_flag("--no-write", noWrite, "only plays; the parameter file is left alone");
    app.add_option("PARAMS.ini", parameterFile, "the parameter file")->required();
    // parseCommandLine gives a status when the program should stop here, for a help request or bad
    // arguments.
    if (const auto status = text::parseCommandLine(app, arguments, out, err))
        return *status;

    std::optional<EditableFile> file;
    setup::OutputRead output;
    std::vector<std::string> unreadable;
    try {
        // The file is opened for writing unless --no-write is given.
        file = EditableFile::open(parameterFile, !noWrite);
        // A file the editor cannot take is refused now, not after the tone.
        if (!noWrite)
            setup::ProfileEditor{file->bytes()};
        const setup::ProfileFile profile = setup::ProfileFile::parse(file->bytes());
        output = setup::readOutput(profile, parameterFile);
        unreadable = unreadableKeys(profile);
    } catch (const FileRefused& refused) {
        err << "sonmira-calibrate: " << refused.what() << '\n';
        // Status 2 when the file could not be read, 1 for the other refusals.
        return refused.unreadable ? 2 : 1;
    } catch (const setup::ProfileEditError& error) {
        err << "sonmira-calibrate: The parameter file \"" << parameterFile
            << "\" cannot be read: " << error.what() << '\n';
        return 2;
    }
    // A volume that cannot be measured cannot replace one that cannot be read.
    const bool volumeUnreadable =
        !unreadable.empty() && unreadable.front().starts_with(setup::kVolumeKey);
    // The problem is fatal in three cases: with --no-write nothing would replace the bad values,
    // with no unreadable key it is some other problem, and on an ALSA device the unreadable volume
    // cannot be measured. Otherwise the run goes on and a note says the measured values replace
    // the bad ones.
    if (output.problem && (noWrite || unreadable.empty() ||
                           (volumeUnreadable && server::isAlsaDevice(output.settings.device)))) {
        err << "sonmira-calibrate: " << *output.problem << '\n';
        return 2;
    }
    if (output.problem)
        out << "The parameter file \"" << parameterFile << "\" gives " << joined(unreadable)
            << " in [" << setup::kOutputSection
            << "], which cannot be read; the values measured will replace "
            << (unreadable.size() == 1 ? "it" : "them") << ".\n";
    // --level is checked before anything plays. The trimmed text is parsed, but the text as given
    // is quoted back.
    if (levelText && !setup::parseLevel(trimmed(*levelText))) {
        err << "sonmira-calibrate: --level " << *levelText
            << ": the level must be a decimal number of dB SPL, e.g. 72.5\n";
        return 2;
    }
    const media::OutputSettings& settings = output.settings;

    try {
        RemovedOnSignal removedOnSignal;
        std::unique_ptr<server::PulseServer> connection = server::PulseServer::connect();
        OutputNow now = readOutput(connection.get(), settings);
        // A missing output is thrown here and ends with status 1 before any file is written or any
        // tone plays.
        if (const auto state = connection ? std::optional(connection->read(server::ownRestoreKey()))
                                          : std::nullopt)
            if (const auto missing = server::missingOutput(settings, &*state))
                throw std::runtime_error(*missing);
        // The folder carries the process id, so two calibrations do not share it.
        const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                             ("sonmira-calibrate-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        removedOnSignal.keep(folder.string());
        // Removes the folder on every way out of the try, throws included. The error code is
        // ignored, so the destructor never throws.
        struct RemoveFolder {
            std::filesystem::path path;
            ~RemoveFolder() {
                std::error_code ignored;
                std::filesystem::remove_all(path, ignored);
            }
        } removeFolder{folder};
        // At the output's own rate, so that the server plays the tone's samples unresampled.
        const LoopFiles files = sound.empty()
                                    ? writeTone(folder.string(), now.sink ? now.sink->rate : 48000)
                                    : writeSoundLoop(folder.string(), sound);
        removedOnSignal.keep(files.first);
        removedOnSignal.keep(files.loop);

        // Shared by both reads: what was typed after Enter is the level.
        std::string pending;
        {
            // The player lives only in this block, so it is gone before the level is asked and the
            // file is written.
            LoopPlayer player(files, media::alsaDeviceFor(settings.device));
            out << "Playing " << (sound.empty() ? "the 1000 Hz calibration tone" : sound)
                << "; set the volume, read the meter, then press Enter.\n";
            // A terminal's line is updated in place; a file or pipe gets each new state once.
            std::string shown;
            // Each pass keeps the loop queued, rereads the output and waits up to
            // kStatusIntervalMs for a line. Any line, empty included, or closed input ends the
            // loop.
            for (;;) {
                player.keepQueued();
                now = readOutput(connection.get(), settings);
                if (outIsTerminal)
                    out << '\r' << now.line << "\x1b[K" << std::flush;
                else if (now.line != shown)
                    out << now.line << '\n' << std::flush;
                shown = now.line;
                if (lineFrom(input, kStatusIntervalMs, pending))
                    break;
            }
            if (outIsTerminal)
                out << '\n';
        }
        if (noWrite)
            return 0;

        if (!now.sink && !server::isAlsaDevice(settings.device))
            throw std::runtime_error("the output's name is not known (no sound server answers); "
                                     "name an ALSA device in device= as alsa:PCM");
        OutputKeyValues values;
        values.device = settings.device.empty() ? now.sink->name : settings.device;
        if (now.sink) {
            const auto& channels = now.sink->volume.channels;
            // Every channel must be at the first channel's percent; 70 % and 65 % on two channels
            // are refused.
            for (std::uint32_t channel : channels)
                if (server::percent(channel) != server::percent(channels.front()))
                    throw std::runtime_error("the output's channels are at " +
                                             server::describe(now.sink->volume) +
                                             "; set them to one volume and calibrate again");
            if (now.sink->volume.muted)
                throw std::runtime_error("the output is muted; unmute it and calibrate again");
            values.volume = std::to_string(server::percent(channels.front()));
        }
        if (!levelText) {
            out << "Level the meter read, in dB SPL: " << std::flush;
            std::optional<std::string> line;
            // Waits in 1 s slices until a line comes or input closes, so the prompt has no time
            // limit.
            while (!(line = lineFrom(input, 1000, pending))) {
            }
            levelText = trimmed(*line);
            if (!setup::parseLevel(*levelText))
                throw std::runtime_error("\"" + *levelText +
                                         "\" is not a level: a decimal number of dB SPL, e.g. "
                                         "72.5; nothing was written");
        }
        values.level = trimmed(*levelText);

        // Read again: what was saved while the tone played is kept.
        std::string written;
        bool changed = false;
        try {
            // The file is reopened and the keys are merged into its current bytes, so edits saved
            // while the signal played are kept. `changed` compares these bytes against those read
            // at the start.
            const EditableFile current = EditableFile::open(parameterFile, true);
            changed = current.bytes() != file->bytes();
            written = withOutputKeys(current.bytes(), values);
            current.write(written, [&](const std::string& path) { removedOnSignal.keep(path); });
        } catch (const std::exception& error) {
            throw std::runtime_error(std::string(error.what()) + "; nothing was written (" +
                                     describe(values) + ")");
        }
        if (changed)
            out << "The parameter file changed while the signal played; the keys were written "
                   "into it as it is now.\n";
        out << "Wrote to " << parameterFile << ": device=" << values.device;
        if (!values.volume.empty())
            out << ", volume=" << values.volume;
        else
            out << " (its volume cannot be read, so no volume= is checked)";
        out << ", level=" << values.level << '\n';
        if (!unreadable.empty())
            out << "They replace " << joined(unreadable) << ", which could not be read.\n";
        return 0;
    } catch (const std::exception& error) {
        err << "sonmira-calibrate: " << error.what() << '\n';
        return 1;
    }
}

} // namespace sonmira::calibrate
