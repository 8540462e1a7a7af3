// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>
#include <vector>

namespace sonmira::bench {

// `processes` busy processes (`sh -c 'while :; do :; done'`) for as long as the object lives,
// killed with the benchmark however it ends. The constructor returns two seconds after they
// started, once the scheduler sees them as the hogs they are. Throws std::runtime_error when
// one cannot be started.
class BusyLoad {
public:
    explicit BusyLoad(unsigned processes);
    ~BusyLoad();
    BusyLoad(const BusyLoad&) = delete;
    BusyLoad& operator=(const BusyLoad&) = delete;

private:
    std::vector<pid_t> m_pids;
};

} // namespace sonmira::bench
