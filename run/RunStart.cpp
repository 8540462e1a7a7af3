// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/RunStart.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace sonmira::run {

RunStart RunStart::now() {
    // The steady clock is read first and the system clock right after, so both readings name
    // nearly the same instant.
    const Clock::time_point moment = Clock::now();
    return {moment, std::chrono::system_clock::now()};
}

RunStart RunStart::at(Clock::time_point moment) {
    const RunStart current = now();
    // If moment is 40 ms behind the steady clock's current reading, wall is the current wall time
    // minus 40 ms, cast to system_clock's duration.
    return {moment, current.wall - std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                       current.moment - moment)};
}

std::string isoLocalTime(std::chrono::system_clock::time_point wall) {
    using namespace std::chrono;
    const auto millis = floor<milliseconds>(wall);
    const auto whole = floor<seconds>(millis);
    const std::time_t seconds = system_clock::to_time_t(whole);
    std::tm local{};
    localtime_r(&seconds, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    // tm_gmtoff is seconds east of UTC: 3600 gives 60 minutes and "+01:00"; -16200 gives -270, so
    // '-' with 4 hours and 30 minutes, "-04:30".
    const long offsetMinutes = local.tm_gmtoff / 60;
    char text[64];
    std::snprintf(text, sizeof text, "%s.%03d%c%02ld:%02ld", date,
                  static_cast<int>((millis - whole).count()), offsetMinutes < 0 ? '-' : '+',
                  std::labs(offsetMinutes) / 60, std::labs(offsetMinutes) % 60);
    return text;
}

} // namespace sonmira::run
