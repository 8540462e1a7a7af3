// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/calibrate/CalibrateCommand.h"

#include "media/portaudio/OutputDevice.h"
#include "media/server/OutputChecks.h"
#include "media/server/PulseServer.h"
#include "setup/OutputKeys.h"
#include "setup/ProfileFile.h"
#include "tools/calibrate/CalibrationSignal.h"
#include "tools/calibrate/LoopPlayer.h"
#include "tools/calibrate/OutputKeysWriter.h"
#include "tools/text/CommandLine.h"

#include <CLI/CLI.hpp>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>

namespace sonmira::calibrate {

namespace {

namespace server = media::server;

// How often the status line is read afresh while the experimenter turns the volume.
constexpr int kStatusIntervalMs = 200;

struct OutputNow {
    std::string line;                 // the status line
    std::optional<server::Sink> sink; // none: an ALSA device or no server
};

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
    if (const std::size_t end = pending.find('\n'); end != std::string::npos) {
        std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        return line;
    }
    pollfd wait{input, POLLIN, 0};
    if (::poll(&wait, 1, timeoutMs) <= 0)
        return std::nullopt;
    char buffer[256];
    const ssize_t n = ::read(input, buffer, sizeof buffer);
    if (n <= 0)
        return std::exchange(pending, {});
    pending.append(buffer, static_cast<std::size_t>(n));
    const std::size_t end = pending.find('\n');
    if (end == std::string::npos)
        return std::nullopt;
    std::string line = pending.substr(0, end);
    pending.erase(0, end + 1);
    return line;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in || std::filesystem::is_directory(path))
        throw std::runtime_error("cannot read parameter file \"" + path + "\"");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string trimmed(std::string text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.back()))
        text.pop_back();
    while (!text.empty() && blank(text.front()))
        text.erase(0, 1);
    return text;
}

} // namespace

int runCalibrate(const std::vector<std::string>& arguments, int input, std::ostream& out,
                 std::ostream& err) {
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
    if (const auto status = text::parseCommandLine(app, arguments, out, err))
        return *status;

    std::string bytes;
    setup::OutputRead output;
    try {
        bytes = readFile(parameterFile);
        output = setup::readOutput(setup::ProfileFile::parse(bytes), parameterFile);
    } catch (const std::runtime_error& error) {
        err << "sonmira-calibrate: " << error.what() << '\n';
        return 2;
    }
    if (output.problem) {
        err << "sonmira-calibrate: " << *output.problem << '\n';
        return 2;
    }
    if (levelText && !setup::parseLevel(trimmed(*levelText))) {
        err << "sonmira-calibrate: --level " << *levelText
            << ": the level must be a decimal number of dB SPL, e.g. 72.5\n";
        return 2;
    }
    const media::OutputSettings& settings = output.settings;

    try {
        std::unique_ptr<server::PulseServer> connection = server::PulseServer::connect();
        OutputNow now = readOutput(connection.get(), settings);
        if (const auto state = connection ? std::optional(connection->read(server::ownRestoreKey()))
                                          : std::nullopt)
            if (const auto missing = server::missingOutput(settings, &*state))
                throw std::runtime_error(*missing);
        const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                             ("sonmira-calibrate-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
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

        // Shared by both reads: what was typed after Enter is the level.
        std::string pending;
        {
            LoopPlayer player(files, media::alsaDeviceFor(settings.device));
            out << "Playing " << (sound.empty() ? "the 1000 Hz calibration tone" : sound)
                << "; set the volume, read the meter, then press Enter.\n";
            for (;;) {
                player.keepQueued();
                now = readOutput(connection.get(), settings);
                out << '\r' << now.line << "\x1b[K" << std::flush;
                if (lineFrom(input, kStatusIntervalMs, pending))
                    break;
            }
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
            while (!(line = lineFrom(input, 1000, pending))) {
            }
            levelText = trimmed(*line);
            if (!setup::parseLevel(*levelText))
                throw std::runtime_error("\"" + *levelText +
                                         "\" is not a level: a decimal number of dB SPL, e.g. "
                                         "72.5; nothing was written");
        }
        values.level = trimmed(*levelText);
        replaceFile(parameterFile, withOutputKeys(bytes, values));
        out << "Wrote to " << parameterFile << ": device=" << values.device;
        if (!values.volume.empty())
            out << ", volume=" << values.volume;
        else
            out << " (its volume cannot be read, so no volume= is checked)";
        out << ", level=" << values.level << '\n';
        return 0;
    } catch (const std::exception& error) {
        err << "sonmira-calibrate: " << error.what() << '\n';
        return 1;
    }
}

} // namespace sonmira::calibrate
