// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/calibrate/LoopPlayer.h"

#include <chrono>

namespace sonmira::calibrate {

namespace {

// Nothing here is timed against anything else, so the output gets a long buffer: a gap in a
// calibration tone would spoil the level read off the meter, and a late start costs nothing.
constexpr double kLatencySeconds = 0.250;
constexpr auto kStartLimit = std::chrono::seconds(5);

media::StreamFormat formatOf(const media::SoundFile& sound) {
    return {sound.rate(), sound.channels(), sound.sampleFormat()};
}

} // namespace

LoopPlayer::LoopPlayer(const LoopFiles& files, const std::string& alsaDevice)
    : m_first(media::SoundFile::read(files.first)), m_loop(media::SoundFile::read(files.loop)),
      m_stream(m_library, formatOf(m_first), kLatencySeconds, kStartLimit, alsaDevice) {
    const int slot = m_stream.freeSlot();
    m_next = m_stream.rendered() + 2 * m_stream.period();
    m_stream.queue(slot, m_first, m_next);
    m_next += m_first.frames();
    keepQueued();
}

void LoopPlayer::keepQueued() {
    if (!m_stream.active())
        throw media::OutputError("the sound output stopped while the calibration signal played");
    // A second ahead, so that a slow turn of the caller's loop leaves no gap.
    const std::int64_t ahead = m_stream.rendered() + m_loop.rate();
    for (int slot = m_stream.freeSlot(); slot >= 0 && m_next < ahead; slot = m_stream.freeSlot()) {
        m_stream.queue(slot, m_loop, m_next);
        m_next += m_loop.frames();
    }
}

} // namespace sonmira::calibrate
