// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace sonmira::setup {

// Numbers names in the order they were first added and finds them again without regard to
// ASCII case. Open addressing with each name's hash kept in its slot: a table of a million
// pair keys costs no allocation per name, and a look-up rarely reads more than one slot and
// the name it finds. Holds views: the names' text must outlive the index.
class CaselessIndex {
public:
    // The position of `name`, and whether this call added it (after all others). Throws
    // std::length_error beyond 2^31 names.
    std::pair<std::size_t, bool> add(std::string_view name);
    std::optional<std::size_t> find(std::string_view name) const;

    // The names as first added, by position.
    const std::vector<std::string_view>& names() const { return m_names; }

private:
    // Eight bytes, so that a million names take 16 MB of slots: the hash's low half, which
    // chooses the slot in tables of up to 2^32 slots, and the position.
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t position = kEmpty;
    };
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;

    // The slot holding `name`, or the empty slot where it belongs. The table is never full.
    std::size_t slotOf(std::string_view name, std::uint32_t hash) const;
    void grow();

    std::vector<std::string_view> m_names;
    std::vector<Slot> m_slots; // a power of two in size, at most half full
};

} // namespace sonmira::setup
