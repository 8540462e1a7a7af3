#include "tools/check/SoundSurvey.h"

#include "media/Player.h"
#include "media/QuotedFileName.h"
#include "media/system/SoundFile.h"

#include <functional>
#include <string_view>

namespace sonmira::check {
namespace {

// The decoder's message names the file; the check's table names it already.
std::string reasonOnly(const std::string& message, const std::string& path) {
    const std::string prefix = "Cannot play " + media::quotedFileName(path) + ": ";
    return message.starts_with(prefix) ? message.substr(prefix.size()) : message;
}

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

} // namespace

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
        report.peak = level.peak;
        report.clippedSamples = level.clippedSamples;
        report.contentHash = hashContent(sound);
    } catch (const media::PlayError& error) {
        report.problem = reasonOnly(error.what(), path);
    }
    return report;
}

} // namespace sonmira::check
