// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tests/support/ChildProcess.h"

#include <memory>
#include <string>

namespace sonmira::faults {

// An X server of its own (Xvfb) on a free display number, 1280 × 1024 at 24 bits, with a black
// root window and no window manager: windows appear exactly where their program places them.
// Stopped when the object goes. Throws std::runtime_error when Xvfb cannot be started.
class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", the value of DISPLAY for its clients.
    const std::string& name() const { return m_name; }

private:
    std::unique_ptr<testing::ChildProcess> m_server;
    std::string m_name;
};

} // namespace sonmira::faults
