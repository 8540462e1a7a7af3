// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/verify/Verification.h"

#include "media/decoder/SoundFile.h"
#include "media/server/MonitorCapture.h"
#include "media/server/OtherStreams.h"
#include "media/server/OutputChecks.h"
#include "media/server/PulseServer.h"
#include "run/RunOrder.h"
#include "run/TrialLoop.h"
#include "setup/ParameterFile.h"
#include "tools/verify/RunRecorder.h"
#include "tools/verify/ScratchFolder.h"
#include "tools/verify/SinkSamples.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace sonmira::verify {

namespace {

namespace fs = std::filesystem;
namespace server = media::server;

// The program reads relative sound names against the parameter file's folder.
class WorkingFolder {
public:
    // Saves the current directory before changing to `folder`. If the change throws, the object is
    // never built, so the destructor cannot move anything back.
    explicit WorkingFolder(const fs::path& folder) : m_before(fs::current_path()) {
        fs::current_path(folder);
    }
    ~WorkingFolder() {
        // This uses the non-throwing overload because a destructor that throws while an exception
        // unwinds ends the program; a failed restore is dropped.
        std::error_code ignored;
        fs::current_path(m_before, ignored);
    }
    // Copies are deleted so that the saved directory is restored by one object, once.
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    fs::path m_before;
};

// The file is checked for readability first, so that a missing file or a folder gets its own
// message rather than whatever loadParameters reports. Problems in the parameters or in the output
// settings become CannotVerify.
setup::TestState loadTest(const VerifyOptions& options) {
    const std::string& file = options.parameterFile;
    if (!std::ifstream(file) || fs::is_directory(file))
        throw CannotVerify("cannot read the parameter file \"" + file + "\"");
    setup::LoadResult loaded = setup::loadParameters(file);
    if (loaded.problem)
        throw CannotVerify(*loaded.problem);
    if (loaded.output.problem)
        throw CannotVerify(*loaded.output.problem);
    setup::TestState test;
    // The path is made absolute here because the working directory is changed later, for the run,
    // by WorkingFolder.
    test.ParamFileName = fs::absolute(file).string();
    setup::takeParameters(test, std::move(loaded.params), std::move(loaded.output));
    // The options are applied after takeParameters so that the file's values cannot overwrite
    // them.
    if (options.repeats)
        test.Repeats = *options.repeats;
    // The test's trials are verified; practice sounds in the recording would be taken for them.
    test.Session.Practice.Pairs.clear();
    if (options.subject)
        test.Subject = *options.subject;
    // This is checked after the overrides; with no pairs the run would record nothing to look for.
    if (test.Pairs.empty())
        throw CannotVerify("the parameter file \"" + file + "\" lists no pairs");
    return test;
}

// The order of checks matters. A bare ALSA device has no monitor to record. `connect` may return
// null, which leaves `state` empty and gives the "no sound server" message. An output the settings
// name but the server lacks is a RunFailed, because the experiment itself would refuse it.
server::Sink outputSink(const media::OutputSettings& settings) {
    if (server::isAlsaDevice(settings.device))
        throw CannotVerify("the output " + settings.device +
                           " is an ALSA device played to without a sound server: nothing can "
                           "record what it plays");
    std::unique_ptr<server::PulseServer> connection;
    std::optional<server::ServerState> state;
    try {
        connection = server::PulseServer::connect();
        if (connection)
            state = connection->read(server::ownRestoreKey());
    } catch (const std::runtime_error& error) {
        throw CannotVerify(std::string("the sound server stopped answering: ") + error.what());
    }
    if (!state)
        throw CannotVerify("no sound server answers, so nothing can record what the output "
                           "plays; start the sound server (PulseAudio or PipeWire) and try again");
    if (const auto missing = server::missingOutput(settings, &*state))
        throw RunFailed("Cannot play to the output: " + *missing);
    // A null sink means no output was named and the server gave no default.
    const server::Sink* sink = server::chosenSink(settings, *state);
    if (sink == nullptr)
        throw CannotVerify("the sound server names no default output");
    // Whatever else plays would be in the recording as in the subject's ears.
    const std::vector<server::OtherStream> others = server::playingOn(*state, sink->name);
    // With others=allow, other streams are let through, and their sound ends up in the recording.
    if (!others.empty() && settings.others != media::OtherStreams::Allow)
        throw RunFailed("another program plays on the output \"" + sink->name +
                        "\": " + server::streamNames(others) +
                        "; its sound would be recorded with the run's. Close it or pause what "
                        "it plays, or give others=allow in [Output] to verify all the same.");
    // The sink is returned by value, so it outlives `state` and the connection, both of which end
    // here.
    return *sink;
}

// Each distinct file is read once, however many pairs name it and in whichever position. Relative
// names resolve against the current directory, so this must run inside WorkingFolder. Any read or
// conversion error becomes RunFailed.
std::map<std::string, ExpectedSound> readSounds(const setup::TestState& test,
                                                server::CaptureFormat format) {
    std::map<std::string, ExpectedSound> sounds;
    for (const setup::Pdata& pair : test.Pairs)
        for (const std::string& name : {pair.Stim1, pair.Stim2}) {
            if (sounds.count(name))
                continue;
            try {
                const media::SoundFile sound = media::SoundFile::read(name);
                sounds[name] = {sound.rate(), sound.channels(), asSinkSamples(sound, format)};
            } catch (const std::exception& error) {
                throw RunFailed(error.what());
            }
        }
    return sounds;
}

// The factor a volume multiplies samples by: the server's volumes are cubic.
double factorOf(const server::Volume& volume) {
    // A volume with no channels counts as unscaled. Otherwise the result is the mean of each
    // channel's cube. For example, channels at full and at half of kFullVolume give (1 + 0.125) /
    // 2 = 0.5625.
    if (volume.channels.empty())
        return 1.0;
    double sum = 0.0;
    for (const std::uint32_t raw : volume.channels)
        sum += std::pow(static_cast<double>(raw) / server::kFullVolume, 3.0);
    return sum / static_cast<double>(volume.channels.size());
}

ServerVolume serverVolume(const std::string& whose, const server::Volume& volume, bool asSetUp) {
    // The level is described with `muted` set to false, so the text shows the level alone; the
    // mute travels separately. A muted volume never counts as set up, whatever its level.
    return {whose, server::describe(server::Volume{volume.channels, false}), factorOf(volume),
            volume.muted, asSetUp && !volume.muted};
}

bool everyChannel(const server::Volume& volume, const std::function<bool(std::uint32_t)>& is) {
    // all_of holds for an empty channel list, so a volume without channels counts as set up.
    return std::all_of(volume.channels.begin(), volume.channels.end(), is);
}

// The output's volume at the start, and the output's and the program's own stream's as the
// run leaves them, its stream still open. The output is as set up at exactly 100 % (or at the
// volume= the file gives), the stream at exactly 100 %.
std::vector<ServerVolume> runVolumes(const server::Sink& sink,
                                     const media::OutputSettings& settings) {
    // With volume= given, every channel's percent must equal it. Without it, every channel must be
    // exactly kFullVolume.
    const auto sinkAsSetUp = [&settings](const server::Volume& volume) {
        return everyChannel(volume, [&settings](std::uint32_t raw) {
            return settings.volume ? server::percent(raw) == *settings.volume
                                   : raw == server::kFullVolume;
        });
    };
    const std::string output = "the output " + sink.name;
    // `sink.volume` is the one outputSink read before the run, so this first entry is the starting
    // volume.
    std::vector<ServerVolume> volumes{serverVolume(output, sink.volume, sinkAsSetUp(sink.volume))};
    std::optional<server::ServerState> state;
    // A fresh connection reads the state as the run left it.
    try {
        if (const auto connection = server::PulseServer::connect())
            state = connection->read(server::ownRestoreKey());
    } catch (const std::runtime_error& error) {
        throw CannotVerify(std::string("the sound server stopped answering: ") + error.what());
    }
    if (!state)
        throw CannotVerify("the sound server stopped answering after the run");
    // An entry is added only when the sink is still there and its volume differs from the start. A
    // sink that has gone adds nothing.
    if (const server::Sink* now = state->sink(sink.name); now && now->volume != sink.volume)
        volumes.push_back(
            serverVolume(output + " at the run's end", now->volume, sinkAsSetUp(now->volume)));
    // Each of the program's own streams is checked against exactly kFullVolume; the volume=
    // setting plays no part here.
    for (const server::OwnStream& stream : state->ownStreams)
        volumes.push_back(serverVolume("the program's stream", stream.volume,
                                       everyChannel(stream.volume, [](std::uint32_t raw) {
                                           return raw == server::kFullVolume;
                                       })));
    return volumes;
}

// Recomputes the trial order from the loop's seed, given as a number, as seed=N replays it. This
// yields each trial's Num, Pair and Order.
std::vector<TrialPlace> trialPlaces(const setup::TestState& test, std::uint64_t seed) {
    setup::TrialOrderSettings settings = setup::trialOrderSettings(test);
    settings.seed = {setup::SeedSetting::Source::Number, seed};
    run::RandomSource random;
    const run::PresentedRun presented = run::presentRun(test, settings, test.Subject, random, 0);
    std::vector<TrialPlace> places;
    for (const auto& repetition : presented.repetitions)
        for (const run::PresentedTrial& trial : repetition)
            places.push_back({static_cast<std::int32_t>(places.size()), trial.Index, trial.order});
    return places;
}

} // namespace

VerificationResult verifyExperiment(const VerifyOptions& options, media::SoundBackend& backend) {
    setup::TestState test = loadTest(options);
    // The folder is taken from the path as given, before WorkingFolder changes the directory.
    const fs::path folder = fs::absolute(options.parameterFile).parent_path();
    const server::Sink sink = outputSink(test.Output);
    const std::optional<server::CaptureFormat> format =
        server::captureFormatNamed(sink.sampleFormat);
    // The format is checked before the scratch folder or the capture is made, so an unrecordable
    // output leaves nothing behind.
    if (!format)
        throw CannotVerify("the output " + sink.name + " runs in " + sink.sampleFormat +
                           "; only s16le, s32le and float32le outputs can be recorded unchanged");

    VerificationResult result;
    result.output = {sink.name, sink.rate, sink.channels, sink.sampleFormat,
                     server::describe(sink.volume)};
    const std::string resultsName = "verification.dat";
    const std::string logName = "verification-timing.tsv";
    std::optional<ScratchFolder> scratch;
    try {
        scratch.emplace(std::vector{resultsName, logName});
    } catch (const std::runtime_error& error) {
        throw CannotVerify(error.what());
    }
    // The run's results go into the scratch folder, never into the experiment's own results file.
    test.ResultsFileName = (scratch->path() / resultsName).string();
    // The run keeps a log as the experiment's runs do, but not in the experiment's own.
    if (!test.LogFileName.empty())
        test.LogFileName = (scratch->path() / logName).string();
    // Lives until the function returns or throws, so the directory is restored after the run and
    // on every failure.
    const WorkingFolder working(folder);
    result.sounds = readSounds(test, *format);

    std::unique_ptr<server::MonitorCapture> capture;
    try {
        capture = std::make_unique<server::MonitorCapture>(
            sink.name, server::CaptureLayout{*format, sink.rate, sink.channels});
    } catch (const std::runtime_error& error) {
        throw CannotVerify(error.what());
    }
    // Truncates. For example, 0.1 s at 44100 Hz gives 4410 frames.
    const auto framesIn = [&](double seconds) {
        return static_cast<std::size_t>(seconds * sink.rate);
    };
    // Waiting for 0.1 s of recorded frames ensures the capture is running before the first sound
    // plays.
    capture->waitFor(framesIn(0.1));

    if (options.starting)
        options.starting(result.output);
    RecordingPlayer player(backend.player());
    run::RandomSource random;
    run::AnswerState answer;
    // A negative Repeats counts as zero. For example, 36 pairs with 2 repeats gives 72 trials.
    const std::size_t total =
        test.Pairs.size() * static_cast<std::size_t>(std::max(test.Repeats, 0));
    // Progress reports the pairs played so far against `total`.
    Responder responder(answer, player, options.answers, options.answerAfter, [&] {
        if (options.progress)
            options.progress(player.pairs().size(), total);
    });
    run::TrialLoop loop(test, player, backend.pause(), backend.output(), random, answer, responder);
    try {
        loop.run();
    } catch (const std::exception& error) {
        throw RunFailed(error.what());
    }
    // Records 0.2 s past what has arrived so far, so that the tail of the last sound, still on its
    // way to the monitor, is captured.
    capture->waitFor(capture->recordedFrames() + framesIn(0.2));
    const std::vector<std::uint8_t> bytes = capture->stop();
    // Read after the capture stops but while `player` still holds its stream open, so the stream's
    // volume can be read.
    const std::vector<ServerVolume> volumes = runVolumes(sink, test.Output);

    // The quantum is 0 for float outputs and 1 for integer ones. `timeOf` captures `capture` by
    // reference, so the Recording must not outlive this function.
    Recording recording{decodeCapture(bytes, *format, sink.channels), sink.rate,
                        [&capture](std::size_t index) { return capture->timeOf(index); },
                        *format == server::CaptureFormat::Float32LE ? 0.0 : 1.0};
    result.trials = analyse(recording, result.sounds, player.pairs());
    result.unseenVolumes = unseenVolumes(result.trials, volumes);
    nameMutedSounds(result.trials, volumes);
    result.places = trialPlaces(test, loop.seed());
    result.seedSource = setup::trialOrderSettings(test).seed.source;
    result.seed = loop.seed();
    result.subject = test.Subject;
    // Trims the places to one per analysed trial, because trialProblems and writeTrialTable index
    // places with `at(i)` for each trial.
    result.places.resize(result.trials.size());
    return result;
}

} // namespace sonmira::verify
