// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/decoder/StreamNeeds.h"

namespace sonmira::media {

namespace {

std::string channelCount(int channels) {
    return std::to_string(channels) + (channels == 1 ? " channel" : " channels");
}

} // namespace

StreamNeeds streamNeeds(const SoundFile& sound) {
    const bool floating = sound.sampleFormat() == SampleFormat::Float32;
    // Only integers of more than 24 significant bits count as full: 24-bit PCM (Int32, 24 bits)
    // gives fullInteger false, so a float stream still carries it.
    return {sound.rate(), sound.channels(), floating, !floating && sound.significantBits() > 24};
}

// An empty list gives Int32. For example, {16-bit, float} sets floating only and gives Float32;
// {32-bit integer, float} sets both and gives nothing.
std::optional<SampleFormat> carrierFor(std::initializer_list<StreamNeeds> sounds) {
    bool floating = false;
    bool fullInteger = false;
    for (const StreamNeeds& sound : sounds) {
        floating = floating || sound.floating;
        fullInteger = fullInteger || sound.fullInteger;
    }
    if (floating && fullInteger)
        return std::nullopt;
    return floating ? SampleFormat::Float32 : SampleFormat::Int32;
}

bool carries(SampleFormat format, const StreamNeeds& sound) {
    switch (format) {
    case SampleFormat::Int16:
        // carrierFor() never returns Int16, so no sound counts as carried by it, not even a 16-bit
        // one.
        return false;
    case SampleFormat::Int32:
        return !sound.floating;
    case SampleFormat::Float32:
        return !sound.fullInteger;
    }
    return false;
}

// Checks run rate, then channels, then sample type, and only the first mismatch is reported.
std::optional<std::string> whyApart(const StreamNeeds& a, const StreamNeeds& b) {
    if (a.rate != b.rate)
        return "rates of " + std::to_string(a.rate) + " Hz and " + std::to_string(b.rate) + " Hz";
    if (a.channels != b.channels)
        return channelCount(a.channels) + " and " + channelCount(b.channels);
    if (!carrierFor({a, b}))
        return std::string("32-bit integer and float samples, which no one sample type holds "
                           "unchanged");
    return std::nullopt;
}

} // namespace sonmira::media
