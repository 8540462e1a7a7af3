// SPDX-License-Identifier: GPL-3.0-or-later
// sonmira-demo-screenshots FOLDER: runs the bundled demo through the real program on an X
// server of its own and saves FOLDER/setup-window.png (the demo loaded) and
// FOLDER/test-window.png (the tick after a right answer to the first trial), each cropped
// to its window. For the pictures in docs/; not a test.
#include "run/RandomSource.h"
#include "run/TrialTable.h"
#include "setup/ParameterFile.h"
#include "tests/audio/SoundServer.h"
#include "tests/faults/Patience.h"
#include "tests/faults/RunSteps.h"

#include <cstdio>
#include <exception>
#include <filesystem>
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
        faults::answerTrial(program, resultsFile, rightAnswerToFirstTrial(parameterFile));
        // The tick shows for one second from the record on; let it be painted first.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        saveWindow(scene.desktop, program.pid(), "^Form2$", output + "/test-window.png");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "sonmira-demo-screenshots: %s\n", error.what());
        return 1;
    }
    return 0;
}
