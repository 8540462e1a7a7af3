// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/audio/SoundServer.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace sonmira::testaudio {

namespace {

// Starts and stops a private sound server by running a shell script picked by backend through
// std::system, then points this process's environment at the server's socket and cookie in the
// folder. The destructor stops it only while m_running holds; kill() SIGKILLs it through its pid
// file and clears that flag. fixtureSoundServerRate reads the two variables a test fixture sets.
int runScript(SoundServer::Backend backend, const std::string& arguments) {
    const char* script = backend == SoundServer::Backend::PipeWire ? SONMIRA_PIPEWIRE_SERVER_SCRIPT
                                                                   : SONMIRA_SOUND_SERVER_SCRIPT;
    const std::string command = std::string("'") + script + "' " + arguments;
    return std::system(command.c_str());
}

std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

} // namespace

SoundServer::SoundServer(const std::string& folder, int rate, Backend backend, bool twoSinks)
    : m_folder(folder), m_rate(rate), m_backend(backend) {
    // PipeWire gets neither extra word; e.g. PulseAudioRewinding with two sinks at 48000 in /tmp/s
    // gives "start '/tmp/s' 48000 two-sinks rewinds".
    const std::string arguments =
        backend == Backend::PipeWire
            ? "start " + quoted(folder) + " " + std::to_string(rate)
            : "start " + quoted(folder) + " " + std::to_string(rate) +
                  (twoSinks ? " two-sinks" : "") +
                  (backend == Backend::PulseAudioRewinding ? " rewinds" : "");
    // Any nonzero status throws before the environment is changed.
    if (runScript(backend, arguments) != 0)
        throw std::runtime_error("Cannot start the private sound server in \"" + folder + "\"");
    m_environment.set("XDG_RUNTIME_DIR", folder);
    m_environment.set("PULSE_SERVER", "unix:" + folder + "/pulse/native");
    m_environment.set("PULSE_COOKIE", folder + "/.config/pulse/cookie");
}

SoundServer::~SoundServer() {
    if (m_running)
        runScript(m_backend, "stop " + quoted(m_folder));
}

void SoundServer::kill() {
    std::ifstream pidFile(m_folder + "/pulse/pid");
    pid_t pid = 0;
    // Polls with signal 0 every 5 ms until the process is gone, only when the SIGKILL was
    // delivered; the flag is cleared even when no pid was read.
    if (pidFile >> pid && pid > 0 && ::kill(pid, SIGKILL) == 0)
        while (::kill(pid, 0) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    m_running = false;
}

std::optional<int> fixtureSoundServerRate() {
    const char* rate = std::getenv("SONMIRA_SOUND_SERVER_RATE");
    if (std::getenv("SONMIRA_SOUND_SERVER") == nullptr || rate == nullptr)
        return std::nullopt;
    // std::atoi gives 0 for text that is not a number.
    return std::atoi(rate);
}

} // namespace sonmira::testaudio
