// SPDX-License-Identifier: GPL-3.0-or-later
// sonmira-demo-screenshots FOLDER: runs the bundled demo through the real program on an X
// server of its own and saves FOLDER/setup-window.png (the demo loaded),
// FOLDER/test-window.png (the tick after a right answer to the first trial) and
// FOLDER/break-screen.png (the break after the first repetition), each cropped to its
// window, then FOLDER/full-screen.png, the whole screen with the demo's test window full
// screen on it. For the pictures in docs/; not a test.
#include "run/RandomSource.h"
#include "run/TrialTable.h"
#include "setup/ParameterFile.h"
#include "tests/audio/SoundServer.h"
#include "tests/faults/Patience.h"
#include "tests/faults/RunSteps.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace sonmira;

namespace {

// The first trial of the first run after start: the program draws a table it throws away,
// then the table of repetition 0, from the random source's fixed start.
faults::Answer rightAnswerToFirstTrial(const std::string& parameterFile) {
    const setup::LoadResult loaded = setup::loadParameters(parameterFile);
    run::RandomSource random;
    run::RandomiseList(loaded.params.Pairs, random);
    const run::Plist first = run::RandomiseList(loaded.params.Pairs, random).front();
    return first.Stim1 == first.Stim2 ? faults::Answer::Same : faults::Answer::Different;
}

void saveWindow(const faults::Desktop& desktop, pid_t pid, const std::string& title,
                const std::string& file) {
    const std::vector<std::string> windows = desktop.windows(pid, title);
    if (windows.empty())
        throw std::runtime_error("No window titled " + title + " to save");
    desktop.screenshot(desktop.geometry(windows.front()), file);
    std::printf("%s\n", file.c_str());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    try {
        const std::string output = fs::absolute(argv[1]).string();
        faults::FaultScene scene;
        for (const char* folder : {"demo", "Images"})
            fs::copy(fs::path(SONMIRA_SOURCE_DIR) / "examples" / folder, scene.folder / folder);
        const std::string parameterFile = scene.folder / "demo/demo.ini";
        const testaudio::SoundServer server(scene.folder / "server", 48000);

        faults::SonmiraProgram program(scene.desktop, scene.programOptions());
        program.loadParameters(parameterFile);
        saveWindow(scene.desktop, program.pid(), "^Sonmira$", output + "/setup-window.png");

        program.runTest();
        program.clickStartTest();
        const std::string resultsFile = scene.folder / "demo/Out.dat";
        faults::waitForHeader(program, resultsFile);
        // The instructions come first: the trials start on Continue.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        program.clickContinue();
        faults::answerTrial(program, resultsFile, rightAnswerToFirstTrial(parameterFile));
        // The tick shows for one second from the record on; let it be painted first.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        saveWindow(scene.desktop, program.pid(), "^Form2$", output + "/test-window.png");
        const setup::LoadResult loaded = setup::loadParameters(parameterFile);
        for (std::int32_t trial = 1; trial < loaded.params.Session.BreakEvery; ++trial)
            faults::answerTrial(program, resultsFile, faults::Answer::Same);
        // The break follows the one-second pause after the last answer.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        saveWindow(scene.desktop, program.pid(), "^Form2$", output + "/break-screen.png");
        program.clickStopTest();
        program.kill();

        // The same experiment full screen, as a subject's screen shows it before START TEST.
        std::ofstream(parameterFile, std::ios::app) << "[Window]\nfullscreen=1\n";
        faults::SonmiraProgram fullScreen(scene.desktop, scene.programOptions());
        fullScreen.loadParameters(parameterFile);
        fullScreen.runTest();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        scene.desktop.screenshot({0, 0, 1280, 1024}, output + "/full-screen.png");
        std::printf("%s\n", (output + "/full-screen.png").c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "sonmira-demo-screenshots: %s\n", error.what());
        return 1;
    }
    return 0;
}
