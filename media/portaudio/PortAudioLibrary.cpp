// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/portaudio/PortAudioLibrary.h"

#include "media/portaudio/OutputStream.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <portaudio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace sonmira::media {

namespace {

thread_local std::vector<std::string>* t_capture = nullptr;

// ALSA's error handler: to the capture on this thread, if any. Formats without the source
// position ALSA's own handler prints ("ALSA lib pcm.c:2666:(snd_pcm_open_noupdate) ...").
void keepAlsaError(const char*, int, const char*, int, const char* format, ...) {
    if (t_capture == nullptr)
        return;
    std::array<char, 512> text{};
    std::va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text.data(), text.size(), format, arguments);
    va_end(arguments);
    if (std::find(t_capture->begin(), t_capture->end(), text.data()) == t_capture->end())
        t_capture->push_back(text.data());
}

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
    PaError error = paNoError;
    {
        const QuietStderr quiet;
        // Kept from stderr and dropped: what matters of it is defaultDeviceProblem().
        alsaMessagesDuring([&error] { error = Pa_Initialize(); });
    }
    if (error != paNoError)
        throw OutputError(std::string("no sound output is available: PortAudio did not start (") +
                          Pa_GetErrorText(error) + ")");
}

PortAudioLibrary::~PortAudioLibrary() {
    const QuietStderr quiet;
    Pa_Terminate();
}

std::string alsaMessagesDuring(const std::function<void()>& call) {
    snd_lib_error_set_handler(&keepAlsaError);
    std::vector<std::string> messages;
    std::vector<std::string>* const outer = std::exchange(t_capture, &messages);
    try {
        call();
    } catch (...) {
        t_capture = outer;
        throw;
    }
    t_capture = outer;
    // ALSA reports a failure as a chain, from its cause to what could not be opened; the steps
    // between (each configuration function that passed the error on) say nothing more.
    if (messages.empty())
        return {};
    if (messages.size() == 1)
        return messages.front();
    return messages.front() + (messages.size() > 2 ? "; ...; " : "; ") + messages.back();
}

std::string defaultDeviceProblem() {
    const QuietStderr quiet;
    snd_pcm_t* pcm = nullptr;
    int result = 0;
    std::string said = alsaMessagesDuring([&pcm, &result] {
        result = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    });
    if (result == 0) {
        snd_pcm_close(pcm);
        return {};
    }
    return said.empty() ? snd_strerror(result) : said;
}

std::string alsaSaid(const std::string& messages) {
    return messages.empty() ? std::string() : " (ALSA: " + messages + ")";
}

} // namespace sonmira::media
