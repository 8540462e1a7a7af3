// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sonmira::testing {

// Changes this process's environment for as long as the object lives: every variable set or
// unset through it gets its earlier value back, or is removed again if it had none, when the
// object goes or restore() is called. Like setenv itself, for one thread while no other reads
// the environment.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const std::string& name, const std::string& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void set(const std::string& name, const std::string& value);
    void unset(const std::string& name);
    // Puts every variable changed so far back now, for a caller that must act on it (tzset).
    void restore();

private:
    void save(const std::string& name);

    // Each variable's value before the first change, in the order they were changed.
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

} // namespace sonmira::testing
