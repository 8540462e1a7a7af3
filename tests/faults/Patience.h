// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace sonmira::faults {

// How long to wait for a window or a file on a loaded machine before calling it a hang.
inline constexpr std::chrono::milliseconds kPatience{60'000};

// Calls `probe` until its result tests true and returns that result. Throws
// std::runtime_error naming `what` when `limit` passes first.
template <typename Probe>
auto waitUntil(const std::string& what, Probe probe, std::chrono::milliseconds limit = kPatience) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        auto result = probe();
        if (result)
            return result;
        if (std::chrono::steady_clock::now() > end)
            throw std::runtime_error("Gave up waiting for " + what + " after " +
                                     std::to_string(limit.count() / 1000) + " s");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace sonmira::faults
