// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/setup/PeakMemory.h"

#include <fstream>
#include <malloc.h>
#include <stdexcept>
#include <string>

namespace sonmira::bench {

namespace {

std::int64_t statusField(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0)
            return std::stoll(line.substr(field.size() + 1)) * 1024; // given in kB
    throw std::runtime_error("/proc/self/status has no " + field);
}

} // namespace

std::int64_t residentBytes() {
    return statusField("VmRSS");
}

std::int64_t peakResidentBytes() {
    return statusField("VmHWM");
}

bool startNewPeak() {
    ::malloc_trim(0);
    std::ofstream clear("/proc/self/clear_refs");
    // "5" resets the peak resident size to the present one (Linux 4.0 and later).
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

} // namespace sonmira::bench
