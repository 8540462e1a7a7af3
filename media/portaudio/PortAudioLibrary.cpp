// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/portaudio/PortAudioLibrary.h"

#include "media/portaudio/OutputStream.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <portaudio.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace sonmira::media {

namespace {

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// Sends stderr to /dev/null for the object's lifetime: JACK writes its complaints there
// directly rather than through a handler we could replace.
class QuietStderr {
public:
    QuietStderr() : m_saved(::dup(STDERR_FILENO)) {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (m_saved >= 0 && null >= 0)
            ::dup2(null, STDERR_FILENO);
        if (null >= 0)
            ::close(null);
    }
    ~QuietStderr() {
        if (m_saved >= 0) {
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int m_saved;
};

} // namespace

PortAudioLibrary::PortAudioLibrary() {
    // Without this, probing JACK may try to launch a JACK server.
    ::setenv("JACK_NO_START_SERVER", "1", 0);
    snd_lib_error_set_handler(&ignoreAlsaError);
    PaError error = paNoError;
    {
        const QuietStderr quiet;
        error = Pa_Initialize();
    }
    if (error != paNoError)
        throw OutputError(std::string("no sound output is available: PortAudio did not start (") +
                          Pa_GetErrorText(error) + ")");
}

PortAudioLibrary::~PortAudioLibrary() {
    const QuietStderr quiet;
    Pa_Terminate();
}

} // namespace sonmira::media
