// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/server/ReadTimeline.h"

#include <algorithm>

namespace sonmira::media::server {

namespace {

// The reads the sink's rate is measured over, on either side of a frame.
constexpr double kRateSeconds = 10;
// The rate is measured between the earliest reads of stretches this long, this many stretches
// apart, and the median of those measures taken: one lost stretch of recording, which moves
// every later read at once, spoils a few of them and not the median.
constexpr double kStretchSeconds = 1;
constexpr std::size_t kStretchesApart = 3;
// The first pass picks each stretch's earliest read at the nominal rate, the second at the
// rate the first measured.
constexpr int kRatePasses = 2;
// The reads a frame is tied to, on either side: short enough to follow a rate that wanders,
// long enough that one of them returned on time.
constexpr double kTieSeconds = 2;

// The read of [from, to) that returned earliest with `slope` taken out.
template <typename Reads> Reads earliest(Reads from, Reads to, double slope) {
    return std::min_element(from, to, [slope](const auto& a, const auto& b) {
        return a.offset - slope * a.frames < b.offset - slope * b.frames;
    });
}

} // namespace

ReadTimeline::Reads ReadTimeline::firstAtOrAfter(double frame) const {
    return std::lower_bound(m_reads.begin(), m_reads.end(), frame,
                            [](const Read& read, double frames) { return read.frames < frames; });
}

ReadTimeline::Reads ReadTimeline::firstAfter(double frame) const {
    return std::upper_bound(m_reads.begin(), m_reads.end(), frame,
                            [](double frames, const Read& read) { return frames < read.frames; });
}

double ReadTimeline::slopeOver(Reads from, Reads to, double stretchFrames) {
    std::vector<Reads> stretchEnds{from};
    for (Reads read = from; read != to;) {
        read = std::upper_bound(read, to, read->frames + stretchFrames,
                                [](double frames, const Read& r) { return frames < r.frames; });
        stretchEnds.push_back(read);
    }
    const std::size_t stretches = stretchEnds.size() - 1;
    if (stretches < 2)
        return 0;
    const std::size_t apart = std::min(kStretchesApart, stretches - 1);
    double slope = 0;
    for (int pass = 0; pass < kRatePasses; ++pass) {
        std::vector<Reads> earliestOf;
        for (std::size_t stretch = 0; stretch < stretches; ++stretch)
            earliestOf.push_back(earliest(stretchEnds[stretch], stretchEnds[stretch + 1], slope));
        std::vector<double> slopes;
        for (std::size_t stretch = 0; stretch + apart < stretches; ++stretch) {
            const Read& a = *earliestOf[stretch];
            const Read& b = *earliestOf[stretch + apart];
            slopes.push_back((b.offset - a.offset) / (b.frames - a.frames));
        }
        const auto median = slopes.begin() + static_cast<std::ptrdiff_t>(slopes.size() / 2);
        std::nth_element(slopes.begin(), median, slopes.end());
        slope = *median;
    }
    return slope;
}

double ReadTimeline::offsetAt(double frame) const {
    if (m_reads.empty())
        return 0;
    const double rateReach = kRateSeconds * m_rate;
    const double slope = slopeOver(firstAtOrAfter(frame - rateReach), firstAfter(frame + rateReach),
                                   kStretchSeconds * m_rate);
    const double tieReach = kTieSeconds * m_rate;
    Reads from = firstAtOrAfter(frame - tieReach);
    Reads to = firstAfter(frame + tieReach);
    if (from == to) {
        from = m_reads.begin();
        to = m_reads.end();
    }
    const Reads tie = earliest(from, to, slope);
    return tie->offset + slope * (frame - tie->frames);
}

} // namespace sonmira::media::server
