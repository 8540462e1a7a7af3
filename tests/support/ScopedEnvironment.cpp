// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/ScopedEnvironment.h"

#include <algorithm>
#include <cstdlib>

namespace sonmira::testing {

ScopedEnvironment::ScopedEnvironment(const std::string& name, const std::string& value) {
    set(name, value);
}

ScopedEnvironment::~ScopedEnvironment() {
    restore();
}

void ScopedEnvironment::set(const std::string& name, const std::string& value) {
    // Saved before the change, so that restore() has the value to put back.
    save(name);
    ::setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnvironment::unset(const std::string& name) {
    save(name);
    ::unsetenv(name.c_str());
}

void ScopedEnvironment::restore() {
    // save() keeps one entry per name, so each variable is put back exactly once.
    for (auto saved = m_saved.rbegin(); saved != m_saved.rend(); ++saved) {
        const auto& [name, value] = *saved;
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    // Cleared so that the destructor's restore(), after an explicit one, does not put old values
    // back over changes made since. Names set after this are saved afresh.
    m_saved.clear();
}

// Only the value before the first change is the one to come back.
void ScopedEnvironment::save(const std::string& name) {
    // A name already saved keeps its first entry. For example, set("A", "1") then set("A", "2")
    // still brings back A's value from before both.
    if (std::any_of(m_saved.begin(), m_saved.end(),
                    [&name](const auto& saved) { return saved.first == name; }))
        return;
    const char* value = std::getenv(name.c_str());
    // A null from getenv means the variable was absent. It is stored as nullopt, so restore()
    // unsets it rather than setting it to an empty string.
    m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
}

} // namespace sonmira::testing
