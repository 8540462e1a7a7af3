// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tests/support/ScopedEnvironment.h"

#include <optional>
#include <string>

namespace sonmira::testaudio {

// A private PulseAudio server with the null sink "testsink", started by scripts/sound-server
// for this process: the constructor starts it in `folder` and points this process's
// environment at it (so PortAudio's ALSA default device and MonitorRecorder reach it);
// the destructor stops it. For programs run outside CTest, whose tests get the server from
// the fixture of cmake/SoundServer.cmake instead, and for tests that need a server of their
// own (to kill it); the environment is set back when the object goes. Throws
// std::runtime_error.
//
// With PipeWire it is instead a private PipeWire daemon (scripts/pipewire-server) with the
// same null sink, reached by the same clients through its PulseAudio front end; its graph
// runs at the sink's rate only.
class SoundServer {
public:
    // PulseAudioRewinding: PulseAudio with its null sink as the stock configuration makes it,
    // rewinding (the tests' sink does not rewind).
    enum class Backend { PulseAudio, PipeWire, PulseAudioRewinding };

    // With `twoSinks` (PulseAudio only) the server also has the null sink "othersink" of the
    // same format, described as "Other", and the stream-restore module.
    SoundServer(const std::string& folder, int rate, Backend backend = Backend::PulseAudio,
                bool twoSinks = false);
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    int rate() const { return m_rate; }
    const std::string& folder() const { return m_folder; }

    // Kills the server at once (SIGKILL), as a crash would. PulseAudio only.
    void kill();

private:
    std::string m_folder;
    int m_rate;
    Backend m_backend;
    bool m_running = true;
    // Set back after the server has stopped.
    testing::ScopedEnvironment m_environment;
};

// The rate of the private sound server that CTest's fixture started for this test
// (cmake/SoundServer.cmake), or nothing when the test runs outside CTest.
std::optional<int> fixtureSoundServerRate();

} // namespace sonmira::testaudio
