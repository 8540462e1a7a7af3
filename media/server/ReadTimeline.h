// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

namespace sonmira::media::server {

// When each frame of a recording passed the monitor, from the moments its reads returned. A
// read returns late, never early, and under load most return late by a varying amount, so no
// single read and no two neighbouring ones can be trusted: the sink's rate is taken from the
// earliest reads seconds apart, and each frame is tied to the earliest read near it. A stretch
// the recording lost moves only the frames tied across it.
class ReadTimeline {
public:
    // One read: the frames recorded once it returned, and its moment less their duration at
    // the nominal rate, in ns from the start of the recording.
    struct Read {
        double frames;
        double offset;
    };

    explicit ReadTimeline(int rate) : m_rate(rate) {}

    // Reads are added in the order they returned.
    void add(Read read) { m_reads.push_back(read); }
    // How much later than its nominal moment frame `frame` passed, in ns; 0 before any read.
    double offsetAt(double frame) const;

private:
    using Reads = std::vector<Read>::const_iterator;

    // The sink's clock against the nominal rate, in ns per frame, over [from, to).
    static double slopeOver(Reads from, Reads to, double stretchFrames);
    Reads firstAtOrAfter(double frame) const;
    Reads firstAfter(double frame) const;

    int m_rate;
    std::vector<Read> m_reads;
};

} // namespace sonmira::media::server
