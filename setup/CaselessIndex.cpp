// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/CaselessIndex.h"

#include "setup/AsciiCase.h"

#include <algorithm>
#include <stdexcept>

namespace sonmira::setup {

namespace {

// FNV-1a over the lower-cased bytes, then mixed so that the low bits the table keeps depend
// on all of them (FNV's low bits see only the low bits of each byte).
std::uint32_t caselessHash(std::string_view name) {
    std::uint64_t hash = 14695981039346656037u;
    for (char c : name)
        hash = (hash ^ static_cast<unsigned char>(lowerAscii(c))) * 1099511628211u;
    // The high half is folded into the low half, multiplied and folded again, and only the low 32
    // bits are returned; slotOf then takes the slot from the lowest of those bits.
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdu;
    hash ^= hash >> 33;
    return static_cast<std::uint32_t>(hash);
}

// The size of the first table: a power of two, as slotOf's mask needs, and every grow doubles it.
constexpr std::size_t kFirstSize = 16;

// Positions are stored in 32 bits and 0xFFFFFFFF marks an empty slot; 2^31 names at half load
// already fill 2^32 slots.
constexpr std::size_t kMostNames = std::size_t{1} << 31;

} // namespace

std::pair<std::size_t, bool> CaselessIndex::add(std::string_view name) {
    if (m_names.size() >= kMostNames)
        throw std::length_error("more names than a caseless index holds");
    // The table grows before probing, so it stays at most half full: 16 slots take 8 names, since
    // adding a ninth gives 2 * 9 = 18 > 16 and the table becomes 32 slots. An empty index grows
    // here to kFirstSize.
    if (2 * (m_names.size() + 1) > m_slots.size())
        grow();
    const std::uint32_t hash = caselessHash(name);
    Slot& slot = m_slots[slotOf(name, hash)];
    // A name already present, in any case, keeps its first position and first spelling.
    if (slot.position != kEmpty)
        return {slot.position, false};
    slot = Slot{hash, static_cast<std::uint32_t>(m_names.size())};
    m_names.push_back(name);
    return {slot.position, true};
}

std::optional<std::size_t> CaselessIndex::find(std::string_view name) const {
    // An index that has never had a name added has no slots, and slotOf needs at least one.
    if (m_slots.empty())
        return std::nullopt;
    const Slot& slot = m_slots[slotOf(name, caselessHash(name))];
    if (slot.position == kEmpty)
        return std::nullopt;
    return slot.position;
}

std::size_t CaselessIndex::slotOf(std::string_view name, std::uint32_t hash) const {
    const std::size_t mask = m_slots.size() - 1;
    // Linear probing with wrap-around; it ends because an empty slot always remains. The stored
    // hash is compared first, so most other names are passed without comparing text.
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = m_slots[at];
        if (slot.position == kEmpty ||
            (slot.hash == hash && equalIgnoringAsciiCase(m_names[slot.position], name)))
            return at;
    }
}

void CaselessIndex::grow() {
    std::vector<Slot> old = std::move(m_slots);
    // The old slots go into the new table by their stored hashes, with no rehashing and no name
    // comparison, since all names already differ.
    m_slots.assign(std::max(kFirstSize, 2 * old.size()), Slot{});
    const std::size_t mask = m_slots.size() - 1;
    for (const Slot& slot : old) {
        if (slot.position == kEmpty)
            continue;
        std::size_t at = slot.hash & mask;
        while (m_slots[at].position != kEmpty)
            at = (at + 1) & mask;
        m_slots[at] = slot;
    }
}

} // namespace sonmira::setup
