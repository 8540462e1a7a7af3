// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a recording and two sounds for sonmira-verify's search: the output's
// rate (any, 1 Hz and up), the channel count, the Isi, the sounds' lengths, whether the pair
// calls carry moments, then samples of a few values, so that silence, repeats and exact
// matches are common. Besides crashes and sanitizer reports (a read past the recording) it
// stops when the analysis breaks its promises: a sound named unchanged lies there sample for
// sample, every place found lies within the recording, a gap is measured only between two
// found sounds, and only an all-zero sound is named silent.
#include "tests/fuzz/Promise.h"
#include "tools/verify/TrialAnalysis.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace sonmira::verify;

using sonmira::fuzz::require;

// Reads the input front to back; zeros once it runs out.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint8_t next() { return m_at < m_size ? m_data[m_at++] : 0; }
    std::size_t left() const { return m_size - std::min(m_at, m_size); }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// A sample of a few small values: a byte's low bits, centred on zero.
double sample(std::uint8_t byte) {
    return static_cast<double>(byte & 0x07) - 3.0;
}

Signal signalOf(Bytes& bytes, int channels, std::size_t frames) {
    Signal signal{channels, {}};
    // Room for exactly these samples, so that a read past the last one is past the allocation.
    signal.samples.reserve(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames * static_cast<std::size_t>(channels); ++i)
        signal.samples.push_back(sample(bytes.next()));
    return signal;
}

bool allZero(const Signal& signal) {
    return std::all_of(signal.samples.begin(), signal.samples.end(),
                       [](double v) { return v == 0.0; });
}

// Frames of the sound up to its last one with a sample not 0.
std::size_t coreEnd(const Signal& sound) {
    const auto w = static_cast<std::size_t>(sound.channels);
    std::size_t end = sound.frames();
    while (end > 0 &&
           std::all_of(sound.samples.begin() + static_cast<std::ptrdiff_t>((end - 1) * w),
                       sound.samples.begin() + static_cast<std::ptrdiff_t>(end * w),
                       [](double v) { return v == 0.0; }))
        --end;
    return end;
}

// Silence at a sound's edges is matched by any silence, and may lie past the recording's end:
// only the samples that are not 0 must agree, and lie within it.
bool liesAt(const Signal& recording, const Signal& sound, std::size_t place) {
    if (place + coreEnd(sound) > recording.frames())
        return false;
    const auto w = static_cast<std::size_t>(sound.channels);
    for (std::size_t i = 0; i < coreEnd(sound) * w; ++i)
        if (sound.samples[i] != 0.0 && recording.samples[place * w + i] != sound.samples[i])
            return false;
    return true;
}

void checkSound(const HeardSound& heard, const Signal& sound, const Signal& recording) {
    require(!heard.place || *heard.place < recording.frames(), "a place is a recording frame");
    require((heard.arrival == Arrival::Silent) == allZero(sound),
            "only an all-zero sound is named silent");
    if (heard.arrival == Arrival::Unchanged)
        require(heard.place && liesAt(recording, sound, *heard.place),
                "a sound named unchanged lies there sample for sample");
    if (heard.arrival == Arrival::SilenceInserted)
        require(heard.place && *heard.place + heard.frames <= recording.frames(),
                "a sound with silence inserted ends within the recording");
    if (heard.arrival == Arrival::Scaled)
        require(heard.place && heard.factor >= 0.001, "a scaled sound has its place and factor");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes bytes(data, size);
    const int rate = std::max(1, bytes.next() << 8 | bytes.next());
    const int channels = 1 + (bytes.next() & 1);
    const auto isiMs = static_cast<std::uint32_t>(bytes.next()) * 8;
    const bool timed = bytes.next() & 1;
    const std::size_t firstFrames = 1 + bytes.next() % 64;
    const std::size_t secondFrames = 1 + bytes.next() % 64;
    const std::map<std::string, ExpectedSound> sounds{
        {"a.wav", {rate, channels, signalOf(bytes, channels, firstFrames)}},
        {"b.wav", {rate, channels, signalOf(bytes, channels, secondFrames)}}};
    const Signal recording =
        signalOf(bytes, channels, bytes.left() / static_cast<std::size_t>(channels));

    const auto t0 = std::chrono::steady_clock::time_point(std::chrono::hours(1));
    const auto frameTime = [t0, rate](std::size_t frame) {
        return t0 +
               std::chrono::nanoseconds(static_cast<std::int64_t>(frame) * 1'000'000'000 / rate);
    };
    Recording heard{recording, rate, {}};
    if (timed)
        heard.timeOf = frameTime;
    const std::vector<PairRecord> pairs{{"a.wav", "b.wav", isiMs, frameTime(0), {}},
                                        {"b.wav", "a.wav", isiMs, frameTime(0), {}}};
    const std::vector<HeardTrial> trials = analyse(heard, sounds, pairs);

    require(trials.size() == pairs.size(), "every pair has its trial");
    for (std::size_t i = 0; i < trials.size(); ++i) {
        const HeardTrial& trial = trials[i];
        checkSound(trial.first, *sounds.at(pairs[i].first).samples, recording);
        checkSound(trial.second, *sounds.at(pairs[i].second).samples, recording);
        require(trial.gapError.has_value() == (trial.first.place && trial.second.place),
                "a gap is measured between two found sounds only");
    }
    return 0;
}
