// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/audio/MonitorRecorder.h"
#include "tests/audio/SoundSearch.h"
#include "tests/audio/SoundServer.h"
#include "tests/faults/Patience.h"
#include "tests/faults/RunSteps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

namespace sonmira::faults {
namespace {

constexpr int kRate = 48000;
constexpr std::size_t kRecognisable = kRate / 100; // 10 ms of a noise burst

ExperimentPlan onePair(int milliseconds) {
    ExperimentPlan plan;
    plan.rate = kRate;
    plan.pairs = {{"a.wav", "b.wav"}};
    plan.isi = 100;
    plan.sounds["a.wav"] = noiseBurst(kRate, milliseconds, 1);
    plan.sounds["b.wav"] = noiseBurst(kRate, milliseconds, 2);
    return plan;
}

bool startsWith(const std::string& text, const std::string& start) {
    return text.rfind(start, 0) == 0;
}

// How a message names a sound of the experiment: as written, and where it was looked for.
std::string soundInMessage(const FaultScene& scene, const std::string& name) {
    const std::string folder = std::filesystem::canonical(scene.folder / "experiment").string();
    return "\"" + name + "\" (" + folder + "/" + name + ")";
}

TEST(SoundOutputFault, NoDeviceIsNamedOnEveryPlayAndTheWindowsKeepWorking) {
    FaultScene scene;
    const std::string parameterFile = writeExperiment(scene.folder.path(), onePair(150));
    ProgramOptions options = scene.programOptions();
    // The only device ALSA knows is a card that does not exist; no sound server is named.
    options.environment["ALSA_CONFIG_PATH"] =
        SONMIRA_SOURCE_DIR "/tests/media/no-sound-device.conf";
    for (const char* variable : {"PULSE_SERVER", "PULSE_COOKIE", "XDG_RUNTIME_DIR"})
        options.environment[variable] = std::nullopt;
    SonmiraProgram program(scene.desktop, options);
    program.loadParameters(parameterFile);
    program.setResultsFile("Out.dat");

    for (int attempt = 0; attempt < 2; ++attempt) {
        program.clickPlayExample();
        const std::string message = program.waitForErrorMessage();
        EXPECT_TRUE(startsWith(message, "Cannot play " + soundInMessage(scene, "a.wav") + ": "))
            << message;
        EXPECT_NE(message.find("no sound output"), std::string::npos) << message;
        program.closeErrorBox();
    }

    program.runTest();
    program.clickStartTest();
    const std::string message = program.waitForErrorMessage();
    EXPECT_TRUE(startsWith(message, "Cannot play \"")) << message;
    program.closeErrorBox();
    program.clickStopTest();
    waitUntil("the test window to close", [&] { return !program.testWindowShown(); });
    const ResultsContent results = readResults(scene.folder / "experiment/Out.dat");
    EXPECT_EQ(results.headerLines.size(), 3u);
    EXPECT_TRUE(results.records.empty());
}

// Whether the monitor recording in `rawFile` (16-bit samples) holds anything but silence;
// the test sounds are noise that is never exactly zero.
bool heardSound(const std::string& rawFile) {
    std::ifstream file(rawFile, std::ios::binary);
    std::int16_t sample = 0;
    while (file.read(reinterpret_cast<char*>(&sample), sizeof sample))
        if (sample != 0)
            return true;
    return false;
}

// The sound server dies while a trial plays: the run ends with a message instead of
// recording an answer to a sound never heard, and once a server is back the next example
// plays both its sounds.
TEST(SoundOutputFault, ServerKilledWhilePlayingEndsTheRunAndPlayingWorksOnceItIsBack) {
    FaultScene scene;
    const ExperimentPlan plan = onePair(2000);
    const std::string parameterFile = writeExperiment(scene.folder.path(), plan);
    const std::string serverFolder = scene.folder / "server";
    std::optional<testaudio::SoundServer> server(std::in_place, serverFolder, kRate);
    SonmiraProgram program(scene.desktop, scene.programOptions());
    program.loadParameters(parameterFile);
    program.setResultsFile("Out.dat");
    program.runTest();
    const std::string heard = scene.folder / "heard.raw";
    testing::ProcessOptions toFile;
    toFile.outputFile = heard;
    testing::ChildProcess recorder({"parec", "--raw", "--device=testsink.monitor", "--format=s16le",
                                    "--rate=" + std::to_string(kRate), "--channels=1"},
                                   toFile);
    program.clickStartTest();
    waitUntil("the first sound to be heard", [&] { return heardSound(heard); });

    server->kill();
    const std::string message = program.waitForErrorMessage();
    EXPECT_TRUE(startsWith(message, "Cannot play " + soundInMessage(scene, "a.wav") + ": ") ||
                startsWith(message, "Cannot play " + soundInMessage(scene, "b.wav") + ": "))
        << message;
    // The output had started: this is the failure during playback, not at opening.
    EXPECT_EQ(message.find("no sound output"), std::string::npos) << message;
    program.closeErrorBox();
    EXPECT_TRUE(readResults(scene.folder / "experiment/Out.dat").records.empty());
    program.clickStopTest();
    waitUntil("the test window to close", [&] { return !program.testWindowShown(); });

    server.reset();
    server.emplace(serverFolder, kRate);
    testaudio::MonitorRecorder monitor(kRate);
    program.clickPlayExample();
    // The file dialog opens only once the example's handler has returned.
    program.loadParameters(parameterFile);
    const std::vector<std::int16_t> example = monitor.stop();
    EXPECT_FALSE(program.errorBox());
    // The beginnings are enough to know the sounds: on a loaded machine the output may drop
    // samples later on, which the player's own tests look after.
    const auto first = testaudio::findStart(example, plan.sounds.at("a.wav"), kRecognisable);
    ASSERT_TRUE(first) << "the first sound of the example was not heard";
    EXPECT_TRUE(testaudio::findStart(example, plan.sounds.at("b.wav"), kRecognisable, *first))
        << "the second sound of the example was not heard";
}

} // namespace
} // namespace sonmira::faults
