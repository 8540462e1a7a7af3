// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/calibrate/CalibrateCommand.h"

#include "tests/audio/MonitorRecorder.h"
#include "tests/audio/SoundServer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ReadFile.h"
#include "tests/support/TempFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <thread>

namespace sonmira::calibrate {
namespace {

// The rate of the server and the recorder alike, so kRate samples are one second of sound.
constexpr int kRate = 48000;

using testing::readFile;

// sonmira-calibrate in-process against a private PulseAudio with "testsink" (the default)
// and "othersink", Enter and the level typed through a pipe.
class CalibrateAudio : public ::testing::Test {
protected:
    // m_pipe[0] is the command's input; calibrate() writes the keys to m_pipe[1].
    CalibrateAudio() { EXPECT_EQ(::pipe(m_pipe), 0); }
    ~CalibrateAudio() override {
        ::close(m_pipe[0]);
        ::close(m_pipe[1]);
    }

    struct Run {
        int status;
        std::string out;
        std::string err;
        std::vector<std::int16_t> recording; // what `sink` played meanwhile
    };
    // Runs the command, presses Enter after `seconds` and types `typed` after it; `meanwhile`
    // runs just before Enter, while the signal plays.
    Run calibrate(const std::vector<std::string>& arguments, const std::string& sink,
                  double seconds, const std::string& typed = "",
                  const std::function<void()>& meanwhile = {}) {
        // Recording from `sink` starts before the command does, so the tone is captured from its
        // start.
        testaudio::MonitorRecorder recorder(kRate, sink);
        std::ostringstream out;
        std::ostringstream err;
        // Runs on another thread because runCalibrate blocks reading the pipe until Enter arrives.
        // `out` and `err` are read only after get() returns, when that thread has finished with
        // them.
        auto status = std::async(std::launch::async,
                                 [&] { return runCalibrate(arguments, m_pipe[0], out, err); });
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        if (meanwhile)
            meanwhile();
        // Enter and the typed answer go in one write, so whatever is read after Enter is already
        // waiting.
        const std::string keys = "\n" + typed;
        EXPECT_EQ(::write(m_pipe[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
        Run run{status.get(), out.str(), err.str(), {}};
        // Stopped only after the command has ended, so the recording reaches the end of the tone.
        run.recording = recorder.stop();
        return run;
    }

    testing::TempFolder m_folder;
    testing::TempFolder m_serverFolder;
    // Declared after m_serverFolder, so it is built once that folder exists and is destroyed
    // before the folder is removed.
    testaudio::SoundServer m_server{m_serverFolder.path(), kRate,
                                    testaudio::SoundServer::Backend::PulseAudio, true};
    int m_pipe[2] = {-1, -1};
};

TEST_F(CalibrateAudio, PlaysTheToneAtMinusTwentyDbfsAndWritesTheThreeKeys) {
    // The CRLF line ends here must come back in the keys the command appends.
    const std::string before = "[nStim]\r\nnStimuli=0\r\n[Output]\r\ndevice=othersink\r\n";
    const std::string path = m_folder / "exp.ini";
    std::ofstream(path, std::ios::binary) << before;
    // The volume the command reports and writes as volume=100 is this sink setting.
    ASSERT_EQ(std::system("pactl set-sink-volume othersink 100%"), 0);

    // Five seconds before Enter leave room for the search below, which stays more than two seconds
    // in.
    const Run run = calibrate({path}, "othersink", 5.0, "72.5\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("othersink  48000 Hz  volume 100 %, not muted"), std::string::npos)
        << run.out;
    // The three keys are appended to the existing [Output] section, keeping the file's CRLF line
    // ends.
    EXPECT_EQ(readFile(path), before + "volume=100\r\nlevel=72.5\r\n");

    // A second of the steady tone, well after the fade-in. A loaded machine can make the
    // server drop out now and then, which says nothing about the signal: a second without a
    // dropout (three zero samples in a row; the tone has single ones) is measured.
    const std::vector<std::int16_t>& heard = run.recording;
    // Tells whether the window [from, from + kRate) holds three zeros in a row; the bound i + 2 <
    // from + kRate keeps each look inside the window.
    const auto dropoutIn = [&](std::size_t from) {
        for (std::size_t i = from; i + 2 < from + kRate; ++i)
            if (heard[i] == 0 && heard[i + 1] == 0 && heard[i + 2] == 0)
                return true;
        return false;
    };
    // Trailing zeros are the silence after the tone stopped, not a dropout, so they are trimmed
    // before the search.
    std::size_t end = heard.size();
    while (end > 0 && heard[end - 1] == 0)
        --end;
    std::optional<std::size_t> steady;
    // Searches backwards, in steps of 0.1 s, for a one-second window that starts 0.1 s (4800
    // samples) or more before the end. It stops at two seconds in, to stay clear of the fade-in.
    // For example, with end = 240000 the first window starts at 240000 - 48000 - 4800 = 187200.
    for (std::size_t from = end - static_cast<std::size_t>(kRate) - 4800;
         !steady && from > static_cast<std::size_t>(2 * kRate); from -= kRate / 10)
        if (!dropoutIn(from))
            steady = from;
    // Without a clean second, the test fails and lists each run of zeros after two seconds as
    // start+length, with the trimmed end.
    if (!steady) {
        std::string runs;
        for (std::size_t i = 2 * kRate; i + 2 < end; ++i)
            if (heard[i] == 0 && heard[i + 1] == 0 && heard[i + 2] == 0) {
                std::size_t j = i;
                while (j < end && heard[j] == 0)
                    ++j;
                runs += " " + std::to_string(i) + "+" + std::to_string(j - i);
                // Skips past the run, so it is listed once.
                i = j;
            }
        FAIL() << "dropouts:" << runs << " end " << end;
    }
    const std::size_t from = *steady;
    double sum = 0;
    int crossings = 0;
    for (std::size_t i = from; i < from + kRate; ++i) {
        // Scales the 16-bit sample to [-1, 1).
        const double sample = heard[i] / 32768.0;
        sum += sample * sample;
        // Counts upward zero crossings. heard[i - 1] is in range because `from` lies beyond two
        // seconds. The expected 1000 per second is a 1000 Hz tone.
        crossings += heard[i - 1] < 0 && heard[i] >= 0 ? 1 : 0;
    }
    // Mean square in dB of full scale. An RMS of 0.1 gives a mean square of 0.01 and 10 *
    // log10(0.01) = -20.
    const double rmsDb = 10.0 * std::log10(sum / kRate);
    EXPECT_NEAR(rmsDb, -20.0, 0.05);
    EXPECT_NEAR(crossings, 1000, 1);
}

TEST_F(CalibrateAudio, DefaultOutputIsWrittenByItsOwnNameUtf16StaysUtf16) {
    // "[nStim]\r\n" in UTF-16 with its mark; the keys go after it in UTF-16 too.
    const auto utf16 = [](const std::string& text) {
        // FF FE is the UTF-16 little-endian byte order mark. Each ASCII character becomes itself
        // followed by a zero byte.
        std::string bytes = "\xFF\xFE";
        for (char c : text)
            bytes += {c, '\0'};
        return bytes;
    };
    const std::string path = m_folder / "exp.ini";
    std::ofstream(path, std::ios::binary) << utf16("[nStim]\r\n");
    ASSERT_EQ(std::system("pactl set-sink-volume testsink 35%"), 0);
    // --level gives the level, so only Enter is sent and nothing is typed.
    const Run run = calibrate({"--level", "80", path}, "testsink", 1.5);
    EXPECT_EQ(run.status, 0) << run.err;
    // The default sink is written by its name, testsink, in the file's own UTF-16 and CRLF.
    EXPECT_EQ(readFile(path),
              utf16("[nStim]\r\n[Output]\r\ndevice=testsink\r\nvolume=35\r\nlevel=80\r\n"));
}

TEST_F(CalibrateAudio, NoWriteLeavesTheFileAlone) {
    const std::string path = m_folder / "exp.ini";
    std::ofstream(path, std::ios::binary) << "[nStim]\n";
    // The tone still plays under --no-write (the recording is not empty), yet the file's bytes
    // stay as they were.
    const Run run = calibrate({"--no-write", path}, "testsink", 1.0);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(path), "[nStim]\n");
    EXPECT_FALSE(run.recording.empty());
}

TEST_F(CalibrateAudio, MissingOutputIsNamedAndNothingWritten) {
    const std::string path = m_folder / "exp.ini";
    std::ofstream(path, std::ios::binary) << "[Output]\ndevice=usb\n";
    std::ostringstream out;
    std::ostringstream err;
    // Called with no key written: the run must end on the unknown device before it waits for
    // Enter, or the test would hang.
    EXPECT_EQ(runCalibrate({"--level", "80", path}, m_pipe[0], out, err), 1);
    EXPECT_NE(err.str().find("\"usb\" that device= in [Output] names does not exist"),
              std::string::npos)
        << err.str();
    EXPECT_EQ(readFile(path), "[Output]\ndevice=usb\n");
}

TEST_F(CalibrateAudio, AnEditSavedDuringTheToneIsKept) {
    const std::string path = m_folder / "exp.ini";
    std::ofstream(path, std::ios::binary) << "[nStim]\nnStimuli=0\n[Output]\ndevice=othersink\n";
    ASSERT_EQ(std::system("pactl set-sink-volume othersink 100%"), 0);
    const std::string edited = "[nStim]\nnStimuli=2\n[Output]\ndevice=othersink\n; headphones B\n";
    // The edit happens while the tone plays, between reading the file and writing the keys.
    const Run run = calibrate({path}, "othersink", 1.5, "72.5\n", [&] {
        // Saved as editors do: a new file renamed over the old one.
        std::ofstream(path + ".new", std::ios::binary) << edited;
        std::filesystem::rename(path + ".new", path);
    });
    EXPECT_EQ(run.status, 0) << run.err;
    // The keys go after the edited contents, not after what was read at the start.
    EXPECT_EQ(readFile(path), edited + "volume=100\nlevel=72.5\n");
    EXPECT_NE(run.out.find("The parameter file changed while the signal played; the keys were "
                           "written into it as it is now.\n"),
              std::string::npos)
        << run.out;
}

TEST_F(CalibrateAudio, UnreadableValuesAreReplacedKeepingSpellingBlanksAndQuotes) {
    const std::string path = m_folder / "exp.ini";
    std::ofstream(path, std::ios::binary)
        << "[Output]\r\n DEVICE=\"testsink\"\r\n Volume = 75% \r\nlevel=+-71.5\r\n";
    ASSERT_EQ(std::system("pactl set-sink-volume testsink 35%"), 0);
    const Run run = calibrate({"--level", "80", path}, "testsink", 1.5);
    EXPECT_EQ(run.status, 0) << run.err;
    // Spelling, blanks and quotes are kept; only the values 75% and +-71.5 are replaced by the
    // measured 35 and the given 80.
    EXPECT_EQ(readFile(path), "[Output]\r\n DEVICE=\"testsink\"\r\n Volume = 35 \r\nlevel=80\r\n");
    EXPECT_NE(run.out.find("gives volume=75% and level=+-71.5 in [Output], which cannot be read; "
                           "the values measured will replace them.\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("They replace volume=75% and level=+-71.5, which could not be read.\n"),
              std::string::npos)
        << run.out;
    // Not a terminal: each state on a line of its own, no cursor controls.
    EXPECT_EQ(run.out.find_first_of("\r\x1b"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\ntestsink  48000 Hz  volume 35 %, not muted\n"), std::string::npos)
        << run.out;
}

TEST_F(CalibrateAudio, SymbolicAndHardLinksLeadToTheWrittenFile) {
    const std::string target = m_folder / "exp.ini";
    std::ofstream(target, std::ios::binary) << "[Output]\n";
    std::filesystem::create_symlink(target, m_folder / "link.ini");
    std::filesystem::create_hard_link(target, m_folder / "hard.ini");
    ASSERT_EQ(std::system("pactl set-sink-volume testsink 35%"), 0);
    // Run through the symbolic link. The link must stay a link, and the hard link must see the new
    // bytes too. This shows the file it leads to was written in place rather than replaced by a
    // new one.
    const Run run = calibrate({"--level", "80", m_folder / "link.ini"}, "testsink", 1.0);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string written = "[Output]\ndevice=testsink\nvolume=35\nlevel=80\n";
    EXPECT_TRUE(std::filesystem::is_symlink(m_folder / "link.ini"));
    EXPECT_EQ(readFile(target), written);
    EXPECT_EQ(readFile(m_folder / "hard.ini"), written);
}

// The real program, killed while the tone plays: its tone files go with it and the parameter
// file is left as it was.
TEST_F(CalibrateAudio, InterruptedItLeavesNoTemporaryFile) {
    const std::string path = m_folder / "exp.ini";
    const std::string input = m_folder / "input";
    ASSERT_EQ(::mkfifo(input.c_str(), 0600), 0);
    // Held open for writing, so that the program's input never ends.
    const int keys = ::open(input.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(keys, 0);
    for (const int signal : {SIGINT, SIGTERM}) {
        std::ofstream(path, std::ios::binary) << "[Output]\n";
        // A fresh TMPDIR for each signal, so the emptiness checked below concerns only this run's
        // tone files.
        const testing::TempFolder temporary;
        testing::ProcessOptions options;
        options.environment["TMPDIR"] = temporary.path();
        options.outputFile = m_folder / ("out-" + std::to_string(signal) + ".txt");
        testing::ChildProcess child(
            {"sh", "-c", "exec \"$0\" --level 80 \"$1\" <\"$2\"", SONMIRA_CALIBRATE, path, input},
            options);
        const auto playing = [&] {
            // The line naming the rate in Hz shows the tone is playing.
            return readFile(options.outputFile).find("Hz") != std::string::npos;
        };
        // Up to 100 waits of 100 ms, about ten seconds, ending early if the child exits.
        for (int wait = 0; wait < 100 && !playing() && child.running(); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(playing()) << readFile(options.outputFile);
        // Tone files exist while the signal plays, so an empty folder afterwards shows they were
        // removed.
        EXPECT_FALSE(std::filesystem::is_empty(temporary.path()));
        child.signal(signal);
        const std::optional<int> status = child.waitFor(std::chrono::seconds(10));
        ASSERT_TRUE(status.has_value());
        // The program must end by the signal itself, not by an ordinary exit.
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == signal)
            << testing::describeStatus(*status);
        EXPECT_TRUE(std::filesystem::is_empty(temporary.path())) << signal;
        EXPECT_EQ(readFile(path), "[Output]\n");
    }
    ::close(keys);
}

} // namespace
} // namespace sonmira::calibrate
