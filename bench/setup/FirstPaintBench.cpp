// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/setup/FirstPaintBench.h"

#include "bench/support/Statistics.h"
#include "tests/faults/VirtualDisplay.h"
#include "tests/support/ChildProcess.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace sonmira::bench {

namespace {

using Clock = std::chrono::steady_clock;

// Each program is started this many times, in turn with the other, so each summary rests on nine
// samples and its median is the fifth smallest.
constexpr int kStarts = 9;
// Inside the setup window's list, where the bare window is placed too (both at 374, 331).
constexpr std::int16_t kProbeX = 374 + 250;
// The probe point lies 250 right and 187 down from the windows' corner, which is the middle of the
// 499 by 374 bare window.
constexpr std::int16_t kProbeY = 331 + 187;
// Upper bound of each wait in pollUntil; past it the whole benchmark stops with a runtime_error.
constexpr auto kPatience = std::chrono::seconds(60);

// One pixel of the screen, read straight from the X server. Without a window manager a new
// window's content stays the black root until its program paints it: the first pixel that is
// not black marks the first paint.
class ScreenProbe {
public:
    // Connects to the named display and reads the root window of its first screen; a failed
    // connection throws at once.
    explicit ScreenProbe(const std::string& display)
        : m_connection(xcb_connect(display.c_str(), nullptr)) {
        if (xcb_connection_has_error(m_connection))
            throw std::runtime_error("Cannot connect to the X server " + display);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    // The connection is closed here, and copying is deleted so that no two probes ever disconnect
    // the same connection.
    ~ScreenProbe() { xcb_disconnect(m_connection); }
    ScreenProbe(const ScreenProbe&) = delete;
    ScreenProbe& operator=(const ScreenProbe&) = delete;

    // Requests a 1 by 1 image of the root at the probe point with all planes, and blocks for the
    // reply; a missing reply throws.
    bool painted() const {
        const auto cookie = xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, kProbeX,
                                          kProbeY, 1, 1, ~0u);
        const std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
            xcb_get_image_reply(m_connection, cookie, nullptr), &std::free);
        if (!reply)
            throw std::runtime_error("The X server did not give a pixel of its screen");
        // Starts at zero and copies at most four bytes, fewer if the reply is shorter, so bytes
        // the server did not send count as black.
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, xcb_get_image_data(reply.get()),
                    std::min(sizeof pixel,
                             static_cast<std::size_t>(xcb_get_image_data_length(reply.get()))));
        // Only the low 24 bits count; whatever the top byte holds is ignored.
        return (pixel & 0xffffff) != 0;
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
};

// Retries the condition every half millisecond, so a measured time can be late by that much plus
// one round trip to the server.
template <typename Condition> void pollUntil(const char* what, Condition condition) {
    const Clock::time_point end = Clock::now() + kPatience;
    while (!condition()) {
        if (Clock::now() > end)
            throw std::runtime_error(std::string("Gave up waiting for ") + what);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

// Seconds from fork to the first paint.
double timeToFirstPaint(const std::string& program, const testing::ProcessOptions& options,
                        const ScreenProbe& probe) {
    // The previous window must be gone and the point black again first, or its leftover paint
    // would end the new measurement at once; the clock starts only after.
    pollUntil("the screen to be cleared", [&] { return !probe.painted(); });
    const Clock::time_point start = Clock::now();
    // Starting the clock before the child is created puts the whole process start into the figure.
    testing::ChildProcess process({program}, options);
    pollUntil("a window to be painted", [&] { return probe.painted(); });
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The child is stopped and reaped after the measurement so that its window goes away for the
    // next start's clearing wait.
    process.signal(SIGTERM);
    process.wait();
    return seconds;
}

struct Summary {
    double median;
    double least;
    double most;
};

// Quantiles 0.0 and 1.0 give the least and the most of the samples.
Summary summarise(const std::vector<double>& seconds) {
    return {median(seconds), quantile(seconds, 0.0), quantile(seconds, 1.0)};
}

void printRow(const char* what, const Summary& summary) {
    std::printf("  %-34s median %6.1f ms   (least %6.1f, most %6.1f)\n", what, summary.median * 1e3,
                summary.least * 1e3, summary.most * 1e3);
}

} // namespace

void printFirstPaintFigures(const std::string& program, const std::string& bareWindow,
                            const std::string& folder) {
    // The display is constructed first, so it outlives the probe, which disconnects from it before
    // the X server of its own goes away.
    const faults::VirtualDisplay display;
    const ScreenProbe probe(display.name());
    testing::ProcessOptions options;
    options.folder = folder;
    options.environment["DISPLAY"] = display.name();
    // Forces Qt to draw through X, on the display the probe reads.
    options.environment["QT_QPA_PLATFORM"] = "xcb";

    std::vector<double> programTimes;
    std::vector<double> bareTimes;
    // In turn, so that a busy spell of the machine falls on both alike.
    for (int i = 0; i < kStarts; ++i) {
        programTimes.push_back(timeToFirstPaint(program, options, probe));
        bareTimes.push_back(timeToFirstPaint(bareWindow, options, probe));
    }
    const Summary programSummary = summarise(programTimes);
    const Summary bareSummary = summarise(bareTimes);
    std::printf("Process start to first paint of its window (Xvfb, %d starts each, in turn):\n",
                kStarts);
    printRow("sonmira, setup window", programSummary);
    printRow("bare Qt window of the same size", bareSummary);
    // A signed difference of medians: 180.0 ms for the program against 150.0 ms for the bare
    // window prints +30.0, and a faster program prints a negative share.
    std::printf("  %-34s %+6.1f ms\n", "sonmira's own share (medians)",
                (programSummary.median - bareSummary.median) * 1e3);
}

} // namespace sonmira::bench
