// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/server/PulseServer.h"
#include "media/server/ServerOutputControl.h"
#include "run/TrialLoop.h"
#include "tests/audio/OtherProgram.h"
#include "tests/audio/SoundServer.h"
#include "tests/audio/TestSounds.h"
#include "tests/run/ScriptedWindow.h"
#include "tests/support/FakeMedia.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace sonmira::media {
namespace {

// One rate for the private server and for both sounds written in the fixture.
constexpr int kRate = 48000;
using Clock = std::chrono::steady_clock;
using testaudio::OtherProgram;

// The stream of process `pid` as the server lists it now; none when it has none.
std::optional<server::OtherStream> streamOf(pid_t pid) {
    // Opens a new connection on each call, so each call sees the server's list as it is now; a
    // failed connection counts as no stream.
    const auto connection = server::PulseServer::connect();
    if (!connection)
        return std::nullopt;
    // Compares against the pid written as decimal text and returns the first matching stream.
    for (const server::OtherStream& stream : connection->read("").otherStreams)
        if (stream.processId == std::to_string(pid))
            return stream;
    return std::nullopt;
}

// Waits up to 5 s for `holds` of the stream of `pid`; the stream as last seen.
std::optional<server::OtherStream> waitForStream(
    pid_t pid, const std::function<bool(const server::OtherStream&)>& holds =
                   [](const server::OtherStream&) { return true; }) {
    std::optional<server::OtherStream> stream;
    // Polls every 20 ms until 5 s from now, looking the stream up again each round, so a stream
    // that appears late or changes state (such as becoming muted) is caught.
    for (const Clock::time_point end = Clock::now() + std::chrono::seconds(5); Clock::now() < end;
         std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
        stream = streamOf(pid);
        // Stops once the stream exists and satisfies holds; on timeout the last lookup is returned
        // as it is, possibly failing holds or empty, so callers must still check it.
        if (stream && holds(*stream))
            break;
    }
    return stream;
}

void pactl(const std::string& arguments) {
    const std::string command = "pactl " + arguments;
    // Inside a void helper a failed ASSERT fails the test but only returns from this helper; the
    // caller keeps running.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Reads the pid file the private server keeps in its folder; 0 when the file is missing or
// unreadable, which callers reject with ASSERT_GT.
pid_t serverPid(const std::string& folder) {
    std::ifstream file(folder + "/pulse/pid");
    pid_t pid = 0;
    file >> pid;
    return pid;
}

// A private PulseAudio of its own with the sinks "testsink" and "othersink", the real output
// control, the trial loop with fake playing: what the server shows is what matters here.
class ServerWatch : public ::testing::Test {
protected:
    ServerWatch() {
        // The 30 s sound outlasts every test, so a program playing it keeps its stream open; the
        // 0.2 s sound plays and ends within one answer wait.
        testaudio::writeSound(m_long, kRate, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                              testaudio::noise(kRate * 30, 5, 300));
        testaudio::writeSound(m_short, kRate, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                              testaudio::noise(kRate / 5, 6, 300));
        // Two pairs played once each give two trials, 0 and 1; the mid-run checks tested here fall
        // before trial 1.
        m_test.Pairs = {{0, "a.wav", "b.wav"}, {1, "c.wav", "d.wav"}};
        m_test.NStimuli = 2;
        m_test.Repeats = 1;
        m_test.Isi = 50;
        m_test.ResultsFileName = m_folder / "out.dat";
    }

    // Runs the test; the message it ended with, empty when it completed.
    std::string run() {
        // Any exception from the loop becomes the returned text, which the tests search; an empty
        // string means the loop returned normally.
        try {
            run::TrialLoop(m_test, m_media, m_media, m_output, m_random, m_answer, m_window).run();
        } catch (const std::exception& error) {
            return error.what();
        }
        return {};
    }
    // The subject answers; before that, `during` happens in the answer wait.
    void answer(std::function<void()> during = [] {}) {
        // Queued behind earlier answers; during runs before Response is set to 1, so whatever it
        // starts happens while the subject has not yet answered.
        m_window.answersWhenWaiting.push_back([this, during] {
            during();
            m_answer.Response = 1;
        });
    }
    // Keeps the last tab-separated field of each line not starting with ";", cut before a "\r";
    // for example a line "...\t-1\r" gives "-1", and without "\r" find returns npos and substr
    // takes the rest of the line.
    std::vector<std::string> responses() {
        std::ifstream in(m_test.ResultsFileName);
        std::vector<std::string> kept;
        for (std::string line; std::getline(in, line);)
            if (!line.starts_with(";"))
                kept.push_back(
                    line.substr(line.rfind('\t') + 1, line.find('\r') - line.rfind('\t') - 1));
        return kept;
    }

    // Members are built in declaration order: m_serverFolder before the server that runs in it,
    // m_folder before m_long and m_short are joined to it, and m_answer before m_window, which is
    // given it.
    testing::TempFolder m_serverFolder;
    testing::TempFolder m_folder;
    testaudio::SoundServer m_server{m_serverFolder.path(), kRate,
                                    testaudio::SoundServer::Backend::PulseAudio, true};
    const std::string m_long = m_folder / "long.wav";
    const std::string m_short = m_folder / "short.wav";
    server::ServerOutputControl m_output;
    setup::TestState m_test;
    testing::FakeMedia m_media;
    run::RandomSource m_random;
    run::AnswerState m_answer;
    run::ScriptedWindow m_window{m_answer};
};

// A stream of another program on the chosen sink stops the run before any trial, so no results
// file is written and the fake media plays nothing.
TEST_F(ServerWatch, AnotherProgramPlayingRefusesTheRunNamingIt) {
    const OtherProgram mail("testsink", m_long, "Mail");
    ASSERT_TRUE(waitForStream(mail.pid()));
    m_test.Output = {"testsink", {}, {}};
    const std::string message = run();
    const std::string pid = std::to_string(mail.pid());
    EXPECT_NE(message.find("Cannot start the test: another program plays on the output "
                           "\"testsink\" and would be heard with the experiment: \"Mail\" "
                           "(process " +
                           pid + "). Close that program or pause what it plays (or end it: kill " +
                           pid + ")"),
              std::string::npos)
        << message;
    EXPECT_FALSE(std::filesystem::exists(m_test.ResultsFileName));
    EXPECT_TRUE(m_media.log().empty());
}

// Covers three cases where another stream is no reason to refuse: it plays on a different sink,
// other streams are allowed, or there is no output section at all; the default sink is set to
// testsink so "Here" is the stream that would be heard.
TEST_F(ServerWatch, AnotherProgramElsewhereOrAllowedOrWithoutOutputSectionIsNoReason) {
    const OtherProgram elsewhere("othersink", m_long, "Elsewhere");
    const OtherProgram here("testsink", m_long, "Here");
    ASSERT_TRUE(waitForStream(elsewhere.pid()));
    ASSERT_TRUE(waitForStream(here.pid()));
    const struct {
        const char* name;
        OutputSettings settings;
        std::vector<std::string> othersPlayed;
    } rows[] = {
        {"OtherOutput", {"othersink", {}, {}, OtherStreams::Allow}, {"Elsewhere"}},
        {"Allowed", {"testsink", {}, {}, OtherStreams::Allow}, {"Here"}},
        {"NoOutputSection", {}, {"Here"}},
    };
    pactl("set-default-sink testsink");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NO_THROW(m_output.checkBeforeRun(row.settings));
        EXPECT_EQ(m_output.changedSinceRun(), std::nullopt);
        // What the timing log would name for the trial.
        EXPECT_EQ(m_output.othersPlayed(), row.othersPlayed);
        // Ends each row's run so the next row starts from a fresh check.
        m_output.endRun();
    }
}

// The program starts during trial 0's answer wait; the check before trial 1 ends the run, so trial
// 0 keeps its answer 1, trial 1 is recorded as -1, and only trial 0's two sounds were played.
TEST_F(ServerWatch, AnotherProgramStartingMidRunEndsItBeforeTheNextTrial) {
    m_test.Output = {"testsink", {}, {}};
    std::optional<OtherProgram> mail;
    answer([&] {
        mail.emplace("testsink", m_long, "Mail");
        waitForStream(mail->pid());
    });
    const std::string message = run();
    EXPECT_NE(message.find("The test was ended before trial 1: another program plays on the "
                           "output \"testsink\" and would be heard with the experiment: \"Mail\""),
              std::string::npos)
        << message;
    EXPECT_EQ(responses(), (std::vector<std::string>{"1", "-1"}));
    EXPECT_EQ(m_media.played().size(), 2U);
}

// It started and ended while the subject answered: no check saw it play, the server's events
// did.
TEST_F(ServerWatch, AnotherProgramPlayingBetweenTwoChecksEndsTheRun) {
    // The chime plays and exits inside the wait, so no stream exists at the next check; the
    // message's "played since the last check" can only come from the server's events.
    m_test.Output = {"testsink", {}, {}};
    answer([&] {
        OtherProgram chime("testsink", m_short, "Chime");
        chime.waitForExit();
    });
    const std::string message = run();
    EXPECT_NE(message.find("The test was ended before trial 1: another program played on the "
                           "output \"testsink\" since the last check and would be heard with the "
                           "experiment: \"Chime\""),
              std::string::npos)
        << message;
    EXPECT_EQ(responses(), (std::vector<std::string>{"1", "-1"}));
}

// Muted for the run, and afterwards exactly those unmuted: one the user had muted stays so,
// one that started mid-run is muted as it comes and unmuted at the end.
TEST_F(ServerWatch, OthersMutedForTheRunAndUnmutedAfterHoweverItEnds) {
    // Runs once to completion and once with a results folder that does not exist, so the run fails
    // after the check; either way Mail and Late must end unmuted, Radio must stay muted and
    // Elsewhere is never muted.
    const struct {
        const char* name;
        bool resultsFileRefused;
    } rows[] = {{"Completed", false}, {"ResultsFileRefusedAfterTheCheck", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const OtherProgram mail("testsink", m_long, "Mail");
        const OtherProgram radio("testsink", m_long, "Radio");
        const OtherProgram elsewhere("othersink", m_long, "Elsewhere");
        ASSERT_TRUE(waitForStream(mail.pid()));
        ASSERT_TRUE(waitForStream(elsewhere.pid()));
        // Radio is muted by hand before the run, so the run must leave it muted afterwards.
        pactl("set-sink-input-mute " + std::to_string(waitForStream(radio.pid())->index) + " 1");
        std::optional<OtherProgram> late;
        m_test.Output = {"testsink", {}, {}, OtherStreams::Mute};
        m_test.ResultsFileName =
            row.resultsFileRefused ? m_folder / "missing/out.dat" : m_folder / "out.dat";
        // Drops the answers queued by the previous row so this row's two answers serve its own two
        // trials.
        m_window.answersWhenWaiting.clear();
        bool mutedDuringTheRun = false;
        answer([&] {
            late.emplace("testsink", m_long, "Late");
            // Mail is checked once, since it was muted when the run started; Late is polled for up
            // to 5 s until the server shows it muted.
            mutedDuringTheRun =
                streamOf(mail.pid())->muted &&
                waitForStream(late->pid(), [](const auto& s) { return s.muted; })->muted;
        });
        answer();
        const std::string message = run();
        // With the results file refused the run may never reach an answer wait, so
        // mutedDuringTheRun is only checked on completion, and Late may not exist.
        if (row.resultsFileRefused) {
            EXPECT_NE(message.find("missing"), std::string::npos) << message;
        } else {
            EXPECT_EQ(message, "");
            EXPECT_TRUE(mutedDuringTheRun);
        }
        EXPECT_FALSE(streamOf(mail.pid())->muted);
        EXPECT_TRUE(streamOf(radio.pid())->muted);
        EXPECT_FALSE(streamOf(elsewhere.pid())->muted);
        if (late) {
            EXPECT_FALSE(streamOf(late->pid())->muted);
        }
    }
}

// The server is stopped while the subject answers: the check in the break gives up after its
// deadline instead of freezing the window, and the run ends there with every record kept.
TEST_F(ServerWatch, StoppedServerEndsTheRunBeforeTheNextTrial) {
    m_test.Output = {"testsink", {}, {}};
    const pid_t server = serverPid(m_serverFolder.path());
    ASSERT_GT(server, 0);
    // SIGSTOP freezes the server inside the answer wait; SIGCONT follows right after run() so the
    // final check and teardown can reach it again.
    answer([&] { ::kill(server, SIGSTOP); });
    const std::string message = run();
    ::kill(server, SIGCONT);
    EXPECT_EQ(message, "The test was ended before trial 1: the sound server does not answer (no "
                       "reply within 2 s). That trial is recorded with -1; nothing was played "
                       "with the output changed.");
    EXPECT_EQ(responses(), (std::vector<std::string>{"1", "-1"}));
    EXPECT_EQ(m_media.played().size(), 2U);
    // Answering again, the server lets the next run start.
    EXPECT_NO_THROW(m_output.checkBeforeRun(m_test.Output));
}

TEST_F(ServerWatch, KilledServerEndsTheRunBeforeTheNextTrial) {
    m_test.Output = {"testsink", {}, {}};
    // A killed server ends the run the same way; only the start of the message is compared.
    answer([&] { m_server.kill(); });
    const std::string message = run();
    EXPECT_NE(message.find("The test was ended before trial 1: the sound server does not answer"),
              std::string::npos)
        << message;
    EXPECT_EQ(responses(), (std::vector<std::string>{"1", "-1"}));
    EXPECT_EQ(m_media.played().size(), 2U);
}

} // namespace
} // namespace sonmira::media
