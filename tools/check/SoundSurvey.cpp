// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/check/SoundSurvey.h"

#include "media/Player.h"
#include "media/decoder/SoundFile.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <string_view>
#include <type_traits>
#include <vector>

namespace sonmira::check {
namespace {

// Hashes the decoded sample bytes (bytesPerFrame × frames), then mixes in the rate and the channel
// count in the hash_combine manner, so the same samples at another rate or channel count hash
// differently.
std::size_t hashContent(const media::SoundFile& sound) {
    const std::string_view bytes(static_cast<const char*>(sound.data()),
                                 sound.bytesPerFrame() * static_cast<std::size_t>(sound.frames()));
    std::size_t hash = std::hash<std::string_view>{}(bytes);
    for (const std::size_t part :
         {static_cast<std::size_t>(sound.rate()), static_cast<std::size_t>(sound.channels())}) {
        hash ^= part + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
    }
    return hash;
}

// The samples as fractions of full scale, the scale SoundFile::level() uses.
std::vector<float> fullScaleSamples(const media::SoundFile& sound) {
    // samples() holds one vector of the decoded sample type. Floating-point samples are copied
    // unchanged, and integer ones are divided by minus their type's minimum: for 16-bit that is
    // 32768, so -32768 becomes -1.0 and 32767 becomes just under 1.0.
    return std::visit(
        [](const auto& values) {
            using Sample = typename std::decay_t<decltype(values)>::value_type;
            std::vector<float> scaled(values.size());
            if constexpr (std::is_floating_point_v<Sample>) {
                std::copy(values.begin(), values.end(), scaled.begin());
            } else {
                const double fullScale = -static_cast<double>(std::numeric_limits<Sample>::min());
                std::transform(values.begin(), values.end(), scaled.begin(),
                               [&](Sample value) { return static_cast<float>(value / fullScale); });
            }
            return scaled;
        },
        sound.samples());
}

} // namespace

// The fields are filled only after read succeeds. On a PlayError the report keeps its path, its
// problem and zero defaults everywhere else; no other exception type is caught here.
SoundReport surveySound(const std::string& path) {
    SoundReport report;
    report.path = path;
    try {
        const media::SoundFile sound = media::SoundFile::read(path);
        const media::SoundLevel level = sound.level();
        report.seconds = sound.length().count();
        report.rate = sound.rate();
        report.channels = sound.channels();
        report.format = sound.formatDescription();
        report.needs = media::streamNeeds(sound);
        report.peak = level.peak;
        report.clippedSamples = level.clippedSamples;
        report.contentHash = hashContent(sound);
        report.cues = measureCues(fullScaleSamples(sound), sound.channels(), sound.rate());
    } catch (const media::PlayError& error) {
        // The check's table names the file already.
        report.problem = error.reason();
    }
    return report;
}

} // namespace sonmira::check
