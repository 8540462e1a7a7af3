// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/faults/RunSteps.h"

#include "tests/audio/TestSounds.h"
#include "tests/faults/Patience.h"
#include "tests/support/ReadFile.h"

namespace sonmira::faults {

namespace {

// Rereads and parses the whole file on each call. A last line not yet ended by "\r\n" is not
// counted, because readResults stops there.
std::size_t recordCount(const std::string& resultsFile) {
    return readResults(resultsFile).records.size();
}

// Throwing from inside a probe ends waitUntil at once, so a message box shown instead of the
// awaited result is reported with its text rather than after kPatience. Reading the text also uses
// up that message in the program's message count.
[[noreturn]] void failWithMessageBox(SonmiraProgram& program) {
    throw std::runtime_error("The program shows a message box: " + program.waitForErrorMessage());
}

using testing::readFile;

} // namespace

// Both the log and the messages file sit in the scratch folder, which is also the program's
// working directory, so relative results names such as "Out.dat" are resolved there.
ProgramOptions FaultScene::programOptions() const {
    ProgramOptions options;
    options.folder = folder.path();
    options.log = folder / "program.log";
    options.messagesFile = folder / "messages";
    return options;
}

std::string FaultScene::programLog() const {
    return readFile(folder / "program.log");
}

void waitForHeader(SonmiraProgram& program, const std::string& resultsFile) {
    waitUntil("the header block in \"" + resultsFile + "\"", [&] {
        // The box is checked before the header, so a run that fails at START TEST is reported with
        // its message rather than as a timeout.
        if (program.errorBox())
            failWithMessageBox(program);
        return readResults(resultsFile).headerLines.size() >= 3;
    });
}

void answerTrial(SonmiraProgram& program, const std::string& resultsFile, Answer answer) {
    // Counted once, before any click. Each probe below clicks once and then watches for up to 400
    // ms. If no record appears, waitUntil sleeps 20 ms and the next probe clicks again. So a click
    // lost in the one-second pause is followed by two or three more clicks, until one lands.
    const std::size_t before = recordCount(resultsFile);
    waitUntil("record " + std::to_string(before) + " in \"" + resultsFile + "\"", [&] {
        if (program.errorBox())
            failWithMessageBox(program);
        program.clickAnswer(answer);
        const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
        while (std::chrono::steady_clock::now() < next) {
            if (recordCount(resultsFile) != before)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    });
    const std::size_t after = recordCount(resultsFile);
    // Exactly one new record is required. A repeated click that also answered the next trial
    // before the count was seen would give two, and the file's text is thrown with the error.
    if (after != before + 1)
        throw std::runtime_error("One answer gave " + std::to_string(after - before) +
                                 " records in \"" + resultsFile + "\":\n" + readFile(resultsFile));
}

std::vector<std::int16_t> noiseBurst(int rate, int milliseconds, std::uint32_t seed) {
    // The sample count is rate times milliseconds over 1000, worked in size_t, e.g. 48000 * 150 /
    // 1000 = 7200 samples.
    return testaudio::noise(
        static_cast<std::size_t>(rate) * static_cast<std::size_t>(milliseconds) / 1000, seed);
}

} // namespace sonmira::faults
