// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a sound file, opened and decoded whole as the player does before it
// plays anything. Besides crashes and sanitizer reports it stops on a decoded sound that
// breaks the decoder's promises, and on an error message that does not name the file.
#include "errors/PlayError.h"
#include "media/decoder/SoundFile.h"
#include "tests/fuzz/MemoryFile.h"
#include "tests/fuzz/Promise.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>

namespace {

using namespace sonmira::media;
using sonmira::errors::PlayError;

using sonmira::fuzz::require;

void check(const SoundFile& sound) {
    require(sound.rate() > 0, "a decoded sound has a rate");
    require(sound.channels() > 0, "a decoded sound has channels");
    require(sound.frames() > 0, "a decoded sound holds samples");
    const std::size_t samples =
        std::visit([](const auto& values) { return values.size(); }, sound.samples());
    require(samples == static_cast<std::size_t>(sound.frames()) *
                           static_cast<std::size_t>(sound.channels()),
            "the samples are whole frames");
    require(sound.bytesPerFrame() ==
                bytesPerSample(sound.sampleFormat()) * static_cast<std::size_t>(sound.channels()),
            "a frame is one sample per channel");
    require(!sound.formatDescription().empty(), "a decoded sound names its format");
    const SoundLevel level = sound.level();
    require(!(level.peak < 0.0), "the peak is a magnitude");
    require(level.clippedSamples >= 0 && static_cast<std::size_t>(level.clippedSamples) <= samples,
            "clipped samples are some of the samples");
    require(sound.length().count() > 0.0, "a decoded sound lasts");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const sonmira::fuzz::MemoryFile input;
    input.replace(data, size);
    try {
        check(SoundFile::read(input.path()));
    } catch (const PlayError& error) {
        const std::string prefix = "Cannot play \"" + input.path() + "\": ";
        const std::string message = error.what();
        require(message.starts_with(prefix) && message.size() > prefix.size(),
                "an error names the file and a reason");
    }
    return 0;
}
