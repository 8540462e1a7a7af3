// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/calibrate/RemovedOnSignal.h"

#include <unistd.h>

#include <climits>
#include <cstring>
#include <stdexcept>

namespace sonmira::calibrate {

namespace {

// Fixed storage: the handler may only read memory that no allocation moves.
constexpr int kMostPaths = 8;
char g_paths[kMostPaths][PATH_MAX];
volatile std::sig_atomic_t g_count = 0;

// Newest first, so that a folder is empty by the time it comes.
void removeAndEnd(int signal) {
    for (int i = g_count - 1; i >= 0; --i)
        if (::unlink(g_paths[i]) != 0)
            ::rmdir(g_paths[i]);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

} // namespace

RemovedOnSignal::RemovedOnSignal() {
    g_count = 0;
    struct sigaction action {};
    action.sa_handler = removeAndEnd;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    ::sigaction(SIGINT, &action, &m_previousInterrupt);
    ::sigaction(SIGTERM, &action, &m_previousTerminate);
}

RemovedOnSignal::~RemovedOnSignal() {
    ::sigaction(SIGINT, &m_previousInterrupt, nullptr);
    ::sigaction(SIGTERM, &m_previousTerminate, nullptr);
    g_count = 0;
}

void RemovedOnSignal::keep(const std::string& path) {
    if (g_count == kMostPaths || path.size() >= PATH_MAX)
        throw std::length_error("too many or too long paths to remove on a signal: " + path);
    std::memcpy(g_paths[g_count], path.c_str(), path.size() + 1);
    g_count = g_count + 1;
}

} // namespace sonmira::calibrate
