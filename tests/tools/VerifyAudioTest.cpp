// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/verify/VerifyCommand.h"

#include "run/RunOrder.h"
#include "tests/audio/OtherProgram.h"
#include "tests/audio/SoundServer.h"
#include "tests/audio/TestSounds.h"
#include "tests/support/ReadFile.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <sndfile.hh>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace sonmira::verify {
namespace {

namespace fs = std::filesystem;

// Every noise file is written at this rate, and the sink runs at it unless a fixture picks
// another, so no sound is resampled by default.
constexpr int kFileRate = 48000;

using testing::readFile;

// Every file under `folder` with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    // Folders map to an empty string, so comparing two snapshots catches any file or folder that
    // was added, removed or changed.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        files[entry.path().string()] = entry.is_regular_file() ? readFile(entry.path()) : "";
    return files;
}

// A field of the report's row for trial `num`, by the header's column name.
std::string reportField(const std::string& report, int num, const std::string& column) {
    // The first line is the tab-separated header. Data rows count from 0 after it, and a row's
    // fields are matched to the header names in order.
    std::istringstream lines(report);
    std::string line;
    std::getline(lines, line);
    std::vector<std::string> header;
    // `line` is reused as the buffer for each name, since the header has already been copied into
    // `names`.
    for (std::istringstream names(line); std::getline(names, line, '\t');)
        header.push_back(line);
    for (int row = 0; std::getline(lines, line); ++row) {
        if (row != num)
            continue;
        std::istringstream fields(line);
        for (const std::string& name : header) {
            std::string field;
            std::getline(fields, field, '\t');
            if (name == column)
                return field;
        }
    }
    // Returned both for a row past the end and for an unknown column; orderOf relies on this to
    // find the last row.
    return "(no such field)";
}

// The program's own backend with its player's second sound of the first pair played from a
// copy with one zero frame in front: that pair's gap is one frame longer than asked.
class OneFrameLateBackend : public media::SoundBackend {
public:
    // m_real is declared before m_player, so it is constructed first and *m_real is valid when the
    // player binds to it. Swapping the two fields would hand the player a null backend.
    explicit OneFrameLateBackend(std::string folder) : m_player(*m_real, std::move(folder)) {}

    media::Player& player() override { return m_player; }
    media::Pause& pause() override { return m_real->pause(); }
    media::OutputControl& output() override { return m_real->output(); }

private:
    class ShiftingPlayer : public media::Player {
    public:
        ShiftingPlayer(media::SoundBackend& real, std::string folder)
            : m_real(real), m_folder(std::move(folder)) {}

        void PlayStimulus(const std::string& name) override { m_real.player().PlayStimulus(name); }
        media::PairTiming playPair(const std::string& first, std::uint32_t isiMs,
                                   const std::string& second) override {
            // Only the first playPair call is shifted. m_shifted stays set for the object's life,
            // so every later pair goes straight through.
            if (m_shifted)
                return m_real.player().playPair(first, isiMs, second);
            m_shifted = true;
            SndfileHandle file(second);
            // One extra zero sample at the front. Reading the file into data()+1 leaves samples[0]
            // as the zero frame. The count is in frames at one sample each, which fits the mono
            // noise files the fixture writes.
            std::vector<std::int16_t> samples(static_cast<std::size_t>(file.frames()) + 1, 0);
            file.readf(samples.data() + 1, file.frames());
            // The copy is written into the folder the backend was given. The test passes the
            // experiment folder, and it takes no snapshot there.
            const std::string copy = m_folder + "/shifted.wav";
            testaudio::writeSound(copy, file.samplerate(), 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                  samples);
            return m_real.player().playPair(first, isiMs, copy);
        }

    private:
        media::SoundBackend& m_real;
        std::string m_folder;
        bool m_shifted = false;
    };

    std::unique_ptr<media::SoundBackend> m_real = media::makeSoundBackend();
    ShiftingPlayer m_player;
};

struct Outcome {
    // Stays -1 until a runVerify call fills it in.
    int status = -1;
    std::string out;
    std::string err;
};

// sonmira-verify in-process against a private PulseAudio server of its own, on an experiment of
// three noise sounds in three pairs, one of them same-same, with a results file and a timing log
// beside them.
class VerifyAudio : public ::testing::Test {
protected:
    // m_folder and m_serverFolder are declared before m_server, so the server's folder exists when
    // the server is constructed. Each noise file is kFileRate/5 = 9600 frames, a fifth of a
    // second.
    explicit VerifyAudio(int sinkRate = kFileRate, testaudio::SoundServer::Backend backend =
                                                       testaudio::SoundServer::Backend::PulseAudio)
        : m_server(m_serverFolder.path(), sinkRate, backend) {
        for (std::uint32_t seed = 1; seed <= 3; ++seed) {
            const std::string name = "noise" + std::to_string(seed) + ".wav";
            testaudio::writeSound(m_folder / name, kFileRate, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                  testaudio::noise(kFileRate / 5, seed));
        }
        // CRLF lines: three stimuli in three pairs (pair1 repeats noise1), isi 200, and a timing
        // log named timing.tsv.
        std::ofstream(m_folder / "exp.ini", std::ios::binary)
            << "[nStim]\r\nnStimuli=3\r\n[Test]\r\nisi=200\r\n[Stimuli]\r\n"
               "pair1=noise1.wav,noise1.wav\r\npair2=noise1.wav,noise2.wav\r\n"
               "pair3=noise3.wav,noise2.wav\r\n[Log]\r\nfile=timing.tsv\r\n";
        // Out.dat and timing.tsv start with content, so any write to either shows in a snapshot.
        std::ofstream(m_folder / "Out.dat", std::ios::binary) << ";Subject=earlier\r\n";
        std::ofstream(m_folder / "timing.tsv", std::ios::binary) << "run_start\tsubject\n";
    }

    Outcome verify(media::SoundBackend& backend, std::vector<std::string> extra = {}) {
        // Extra arguments follow the fixed ones, so a test can add --report, --subject and the
        // like.
        std::vector<std::string> arguments{m_folder / "exp.ini", "--answer-after", "50"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        std::ostringstream out;
        std::ostringstream err;
        const int status = runVerify(arguments, backend, out, err, false);
        return {status, out.str(), err.str()};
    }

    // A loaded machine can make the server run out of samples, which the verification rightly
    // reports; such attempts are left out, up to three.
    Outcome verifyUnloaded(std::vector<std::string> extra = {}) {
        // Each attempt gets a fresh backend. After three dry runs the last outcome is returned as
        // it is, and the test then sees the dry run's findings.
        Outcome outcome;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const std::unique_ptr<media::SoundBackend> backend = media::makeSoundBackend();
            outcome = verify(*backend, extra);
            if (!ranDry(outcome))
                break;
        }
        return outcome;
    }

    // Dry runs are recognised only by the wording in the summary on out.
    static bool ranDry(const Outcome& outcome) {
        return outcome.out.find("silence inserted") != std::string::npos ||
               outcome.out.find("ran dry") != std::string::npos;
    }

    testing::TempFolder m_folder;
    testing::TempFolder m_serverFolder;
    testaudio::SoundServer m_server;
};

TEST_F(VerifyAudio, AnExactExperimentExitsZeroAndLeavesTheExperimentsFilesAlone) {
    const auto before = snapshot(m_folder.path());
    const Outcome outcome = verifyUnloaded();
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_NE(outcome.out.find("Plays the experiment aloud on testsink: take the headphones off "
                               "the subject.\n"),
              std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("\n6 sounds, 6 unchanged; 3 gaps, 3 exact to the frame; onset "
                               "latency "),
              std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find(" ms; output: testsink, 48000 Hz, s16le, volume 100 %\n"),
              std::string::npos)
        << outcome.out;
    // The whole tree must match byte for byte, so even the results file and the timing log must be
    // left untouched.
    EXPECT_EQ(snapshot(m_folder.path()), before);
}

TEST_F(VerifyAudio, TheRunsRecordsGoToATemporaryFileThatIsRemoved) {
    testing::TempFolder temporary;
    // TMPDIR points at a private folder, and it is restored before the checks so that later tests
    // see its former value.
    testing::ScopedEnvironment temporaryFolder("TMPDIR", temporary.path());
    const Outcome outcome = verifyUnloaded();
    temporaryFolder.restore();
    // Any status but 2 will do: the run only has to have gone ahead for its temporary file to
    // exist and be removed.
    EXPECT_NE(outcome.status, 2) << outcome.err;
    EXPECT_TRUE(fs::is_empty(temporary.path()));
}

TEST_F(VerifyAudio, ASinkAtHalfVolumeNamesTheVolumeAndItsDecibels) {
    // The ASSERT stops the test at once if pactl is missing or the sink cannot be set.
    ASSERT_EQ(std::system("pactl set-sink-volume testsink 50%"), 0);
    const Outcome outcome = verifyUnloaded();
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    // The server's volumes are cubic: 50 % is a factor of 0.125, as pactl shows it.
    EXPECT_NE(outcome.out.find("every sound scaled by 0.1250: volume 50 %, -18.06 dB"),
              std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("6 sounds, 0 unchanged; 3 gaps, 3 exact to the frame"),
              std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("s16le, volume 50 %\n"), std::string::npos) << outcome.out;
}

// Another program's sound would be recorded with the run's: no verification while it plays,
// unless the file allows it.
TEST_F(VerifyAudio, AnotherProgramPlayingRefusesToStartNamingIt) {
    // Sixty seconds of noise, so the other program is still playing through every retry below.
    testaudio::writeSound(m_folder / "long.wav", kFileRate, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                          testaudio::noise(kFileRate * 60, 9, 300));
    const testaudio::OtherProgram mail("testsink", m_folder / "long.wav", "Mail");
    const std::string refusal = "another program plays on the output \"testsink\": \"Mail\" "
                                "(process " +
                                std::to_string(mail.pid()) + ")";
    Outcome outcome;
    // The other program may take a moment to show on the server. The loop makes up to 100 attempts
    // 50 ms apart and stops at the first refusal that names it with its process number.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::unique_ptr<media::SoundBackend> backend = media::makeSoundBackend();
        outcome = verify(*backend);
        if (outcome.err.find(refusal) != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_NE(outcome.err.find("sonmira-verify: the run failed: " + refusal), std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.err.find("or give others=allow in [Output]"), std::string::npos);

    // An [Output] section appended at the end allows others. The second run must not name the
    // other program, and its status is not checked.
    std::ofstream(m_folder / "exp.ini", std::ios::binary | std::ios::app)
        << "[Output]\r\nothers=allow\r\n";
    const std::unique_ptr<media::SoundBackend> backend = media::makeSoundBackend();
    outcome = verify(*backend);
    EXPECT_EQ(outcome.err.find("another program plays"), std::string::npos) << outcome.err;
}

TEST_F(VerifyAudio, APairPlayedOneFrameLateReportsThatTrialsGapOneFrameOff) {
    const std::string report = m_folder / "report.tsv";
    Outcome outcome;
    // A new OneFrameLateBackend per attempt starts with m_shifted false, so a retried run shifts
    // its first pair again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        OneFrameLateBackend backend(m_folder.path());
        outcome = verify(backend, {"--report", report});
        if (!ranDry(outcome))
            break;
    }
    EXPECT_EQ(outcome.status, 1) << outcome.out << outcome.err;
    const std::string table = readFile(report);
    // Row 0 is the first pair played, whose second sound had the zero frame in front: its gap is
    // long by +1 frame. Its samples are only delayed, so it still reads as unchanged.
    EXPECT_EQ(reportField(table, 0, "gap_error_frames"), "1") << table;
    EXPECT_EQ(reportField(table, 0, "second"), "unchanged") << table;
    EXPECT_EQ(reportField(table, 1, "gap_error_frames"), "0") << table;
    EXPECT_NE(outcome.out.find("gap +1 frame\n"), std::string::npos) << outcome.out;
    // Only the shifted pair misses, so 2 of the 3 gaps stay exact.
    EXPECT_NE(outcome.out.find("3 gaps, 2 exact to the frame"), std::string::npos) << outcome.out;
}

struct RefusalCase {
    const char* name;
    const char* output; // the [Output] section's lines
    int status;
    const char* message;
};

// A refusal case derives from VerifyAudio, so each case runs against the fixture's private server
// and files.
class VerifyRefusal : public VerifyAudio, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(VerifyRefusal, SaysWhyAndExits) {
    // The case's [Output] lines are appended after [Log] in the fixture's file.
    std::ofstream(m_folder / "exp.ini", std::ios::binary | std::ios::app) << "[Output]\r\n"
                                                                          << GetParam().output;
    const Outcome outcome = verifyUnloaded();
    EXPECT_EQ(outcome.status, GetParam().status) << outcome.out << outcome.err;
    EXPECT_NE(outcome.err.find(GetParam().message), std::string::npos) << outcome.err;
}

// The ALSA device is refused with status 2 before any run. A missing sink and a volume that
// differs from the calibrated one are run failures, with status 1. The lambda names each case by
// its `name`.
INSTANTIATE_TEST_SUITE_P(
    Outputs, VerifyRefusal,
    ::testing::Values(
        RefusalCase{"AlsaDevice", "device=alsa:null\r\n", 2,
                    "sonmira-verify: cannot verify: the output alsa:null is an ALSA device"},
        RefusalCase{"MissingSink", "device=nosuchsink\r\n", 1,
                    "sonmira-verify: the run failed: Cannot play to the output: "},
        RefusalCase{"VolumeNotAsCalibrated", "volume=80\r\n", 1,
                    "sonmira-verify: the run failed: Cannot start the test: "}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(VerifyAudio, AMutedSinkIsNamedMuted) {
    ASSERT_EQ(std::system("pactl set-sink-mute testsink 1"), 0);
    const Outcome outcome = verifyUnloaded();
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    // Sounds that did not arrive are named muted. The word "missing" must then appear nowhere in
    // the output.
    EXPECT_NE(outcome.out.find("noise1.wav muted, then noise1.wav muted"), std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("\n  muted: nothing reached the recording"), std::string::npos)
        << outcome.out;
    EXPECT_EQ(outcome.out.find("missing"), std::string::npos) << outcome.out;
}

// The trial order of a report's table: its pair and order columns, row by row.
std::string orderOf(const std::string& report) {
    // Builds "pair:order " per row and stops at the first row whose pair field is "(no such
    // field)", that is, just past the last row.
    std::string order;
    for (int num = 0; reportField(report, num, "pair") != "(no such field)"; ++num)
        order += reportField(report, num, "pair") + ":" + reportField(report, num, "order") + " ";
    return order;
}

TEST_F(VerifyAudio, TheSeedOfSeedClockIsPrintedAndReplaysTheOrder) {
    // The second [Test] section asks for a clock-drawn seed and three repeats, so there are enough
    // trials for the order to be telling.
    std::ofstream(m_folder / "exp.ini", std::ios::binary | std::ios::app)
        << "[Test]\r\nseed=clock\r\nrepeats=3\r\n";
    const std::string report = m_folder / "report.tsv";
    const Outcome drawn = verifyUnloaded({"--report", report});
    const std::string prefix = "seed=clock drew seed ";
    const auto at = drawn.out.find(prefix);
    ASSERT_NE(at, std::string::npos) << drawn.out << drawn.err;
    // The seed is the text between the prefix and the first ';' after it.
    const std::string seed =
        drawn.out.substr(at + prefix.size(), drawn.out.find(';', at) - at - prefix.size());
    EXPECT_NE(drawn.out.find("; seed=" + seed + " in [Test] replays this trial order\n"),
              std::string::npos)
        << drawn.out;
    const std::string drawnOrder = orderOf(readFile(report));

    std::string file = readFile(m_folder / "exp.ini");
    // 10 is the length of "seed=clock". Replacing that text with the drawn seed must make the
    // replayed run print no clock note and give the same pair:order sequence.
    file.replace(file.find("seed=clock"), 10, "seed=" + seed);
    std::ofstream(m_folder / "exp.ini", std::ios::binary) << file;
    const Outcome replayed = verifyUnloaded({"--report", report});
    EXPECT_EQ(replayed.out.find("seed=clock"), std::string::npos) << replayed.out;
    EXPECT_EQ(orderOf(readFile(report)), drawnOrder);
}

TEST_F(VerifyAudio, SubjectGivesTheOrderSeedSubjectDrawsForThatSubject) {
    std::ofstream(m_folder / "exp.ini", std::ios::binary | std::ios::app)
        << "[Test]\r\nseed=subject\r\n";
    // The expected seed comes from run::subjectSeed for the same name. Without --subject the name
    // is "SubjectName", and a hint follows.
    const Outcome named = verifyUnloaded({"--subject", "anna"});
    EXPECT_NE(named.out.find("seed=subject: the trial order of subject \"anna\", seed " +
                             std::to_string(run::subjectSeed("anna")) + "\n"),
              std::string::npos)
        << named.out << named.err;
    const Outcome unnamed = verifyUnloaded();
    EXPECT_NE(unnamed.out.find("seed=subject: the trial order of subject \"SubjectName\", seed " +
                               std::to_string(run::subjectSeed("SubjectName")) +
                               " (--subject NAME verifies another subject's)\n"),
              std::string::npos)
        << unnamed.out;
}

// SIGINT or SIGTERM while the experiment plays: the run's temporary records go, and the
// signal ends the process as it would have.
class VerifyInterrupted : public VerifyAudio, public ::testing::WithParamInterface<int> {};

TEST_P(VerifyInterrupted, RemovesTheTemporaryRecords) {
    testing::TempFolder temporary;
    // repeats=50 makes the run long enough to be interrupted while it still plays.
    std::ofstream(m_folder / "exp.ini", std::ios::binary | std::ios::app)
        << "[Test]\r\nrepeats=50\r\n";
    // A macro holding the built program's path, set at build time.
    const std::string program = SONMIRA_VERIFY_PROGRAM;
    const std::string parameters = m_folder / "exp.ini";
    const std::string errors = m_folder / "child.err";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A new program: the sound server's client library does not carry over a fork.
        ::setenv("TMPDIR", temporary.path().c_str(), 1);
        // Both stdout and stderr go to child.err, so a failed check can print what the child said.
        // If execl returns, _exit(127) ends the child without running the parent's test code.
        const int errorFile = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(errorFile, STDOUT_FILENO);
        ::dup2(errorFile, STDERR_FILENO);
        ::execl(program.c_str(), program.c_str(), "--answer-after", "50", parameters.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Until the run has written its first record.
    bool recording = false;
    // Polls every 50 ms, up to 200 times (about 10 s), until some regular file under the child's
    // TMPDIR is non-empty.
    for (int wait = 0; wait < 200 && !recording; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (const auto& entry : fs::recursive_directory_iterator(temporary.path()))
            recording = recording || (entry.is_regular_file() && entry.file_size() > 0);
    }
    EXPECT_TRUE(recording);
    ::kill(child, GetParam());
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child must die by the same signal. A normal exit, even after cleaning up, fails this
    // check.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam())
        << status << readFile(errors);
    EXPECT_TRUE(fs::is_empty(temporary.path()));
}

// Each case is named Int or Term by its signal.
INSTANTIATE_TEST_SUITE_P(Signals, VerifyInterrupted, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& row) { return row.param == SIGINT ? "Int" : "Term"; });

// PipeWire records a sink's monitor before the sink's volume and mute: the sounds arrive
// unchanged whatever the subject hears.
class VerifyOnPipeWire : public VerifyAudio {
protected:
    VerifyOnPipeWire() : VerifyAudio(kFileRate, testaudio::SoundServer::Backend::PipeWire) {}

    // A new server's session manager may answer for the program's stream with a volume of
    // 0 % kept from no earlier session, for a moment after its start; the run rightly refuses.
    Outcome verifySettled() {
        // At most 5 attempts 500 ms apart, retried only on the kept-volume refusal. Each attempt
        // may itself retry dry runs up to three times.
        Outcome outcome;
        for (int attempt = 0; attempt < 5; ++attempt) {
            outcome = verifyUnloaded();
            if (outcome.err.find("a volume kept from an earlier session") == std::string::npos)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        return outcome;
    }
};

TEST_F(VerifyOnPipeWire, ASinkTurnedDownThatTheRecordingCannotShowIsAFinding) {
    // 70 % is 0.343 as a factor, or -9.29 dB. The sounds arrive unchanged, yet the status is 1
    // because that volume is a finding.
    ASSERT_EQ(std::system("pactl set-sink-volume testsink 70%"), 0);
    const Outcome outcome = verifySettled();
    EXPECT_EQ(outcome.status, 1) << outcome.out << outcome.err;
    EXPECT_NE(outcome.out.find("6 sounds, 6 unchanged"), std::string::npos)
        << outcome.out << outcome.err;
    EXPECT_NE(outcome.out.find("\n  the output testsink is at 70 % (-9.29 dB), which the "
                               "recording could not show"),
              std::string::npos)
        << outcome.out;
}

TEST_F(VerifyOnPipeWire, AMutedSinkThatTheRecordingCannotShowIsAFinding) {
    ASSERT_EQ(std::system("pactl set-sink-mute testsink 1"), 0);
    const Outcome outcome = verifySettled();
    EXPECT_EQ(outcome.status, 1) << outcome.out << outcome.err;
    EXPECT_NE(outcome.out.find("\n  the output testsink is muted, which the recording could not "
                               "show"),
              std::string::npos)
        << outcome.out;
}

TEST_F(VerifyOnPipeWire, ASinkAtTheVolumeTheFileGivesIsNoFinding) {
    ASSERT_EQ(std::system("pactl set-sink-volume testsink 70%"), 0);
    // With volume=70 in [Output], the sink at 70 % is as the file gives, so the run exits 0 with
    // no unseen-volume finding.
    std::ofstream(m_folder / "exp.ini", std::ios::binary | std::ios::app)
        << "[Output]\r\nvolume=70\r\n";
    const Outcome outcome = verifySettled();
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_EQ(outcome.out.find("could not show"), std::string::npos) << outcome.out;
}

class VerifyOnSlowerSink : public VerifyAudio {
protected:
    // The sink runs at 44100 Hz against the files' 48000 Hz, so every sound arrives resampled.
    VerifyOnSlowerSink() : VerifyAudio(44100) {}
};

TEST_F(VerifyOnSlowerSink, FilesOfAnotherRateAreNamedResampled) {
    const Outcome outcome = verifyUnloaded();
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_NE(outcome.out.find("resampled: the output runs at 44100 Hz, the sounds at 48000 Hz"),
              std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("6 sounds, 0 unchanged"), std::string::npos) << outcome.out;
}

TEST(VerifyWithoutServer, NoSoundServerCannotBeVerified) {
    testing::TempFolder folder;
    std::ofstream(folder / "exp.ini", std::ios::binary)
        << "[nStim]\r\nnStimuli=1\r\n[Stimuli]\r\npair1=a.wav,b.wav\r\n";
    // PULSE_SERVER is pointed at a socket path in an empty folder, so no server answers. The
    // backend is made while the variable is set.
    const std::string unreachable = "unix:" + (folder / "no-server");
    testing::ScopedEnvironment server("PULSE_SERVER", unreachable);
    const std::unique_ptr<media::SoundBackend> backend = media::makeSoundBackend();
    std::ostringstream out;
    std::ostringstream err;
    const int status = runVerify({folder / "exp.ini"}, *backend, out, err, false);
    server.restore();
    EXPECT_EQ(status, 2);
    EXPECT_EQ(err.str(), "sonmira-verify: cannot verify: no sound server answers, so nothing "
                         "can record what the output plays; start the sound server (PulseAudio "
                         "or PipeWire) and try again\n");
    // The refusal comes before anything is printed on out.
    EXPECT_EQ(out.str(), "");
}

TEST(VerifyWithoutServer, AReportThatCannotBeWrittenIsRefusedBeforeTheRun) {
    testing::TempFolder folder;
    std::ofstream(folder / "exp.ini", std::ios::binary)
        << "[nStim]\r\nnStimuli=1\r\n[Stimuli]\r\npair1=a.wav,b.wav\r\n";
    const std::unique_ptr<media::SoundBackend> backend = media::makeSoundBackend();
    // A missing parent folder gives the system's error text, and a folder as the report path gives
    // "it is a folder". Both exit 2 with nothing on out.
    for (const auto& [report, reason] :
         {std::pair{folder / "no-such-folder/report.tsv", "No such file or directory"},
          std::pair{folder.path(), "it is a folder"}}) {
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(runVerify({folder / "exp.ini", "--report", report}, *backend, out, err, false),
                  2);
        EXPECT_EQ(err.str(),
                  "sonmira-verify: cannot write the report \"" + report + "\": " + reason + "\n");
        EXPECT_EQ(out.str(), "");
    }
}

TEST(VerifyWithoutServer, AParameterFileThatCannotBeReadCannotBeVerified) {
    testing::TempFolder folder;
    const std::unique_ptr<media::SoundBackend> backend = media::makeSoundBackend();
    std::ostringstream out;
    std::ostringstream err;
    // A parameter file that is not there is refused with status 2 and the path quoted.
    EXPECT_EQ(runVerify({folder / "absent.ini"}, *backend, out, err, false), 2);
    EXPECT_EQ(err.str(), "sonmira-verify: cannot verify: cannot read the parameter file \"" +
                             (folder / "absent.ini") + "\"\n");
}

} // namespace
} // namespace sonmira::verify
