// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/PlaybackText.h"

#include <cstdio>

namespace sonmira::setup {

namespace {

std::string quoted(const std::string& name) {
    return "\"" + name + "\"";
}

// Frames become milliseconds with one decimal, so 441 frames at 44100 Hz give "10.0". A rate of 0
// or below gives "0.0" instead of dividing by zero.
std::string milliseconds(std::int64_t frames, int rate) {
    char text[32];
    // snprintf cuts the text to fit the 32-character buffer and always ends it with NUL.
    std::snprintf(text, sizeof text, "%.1f",
                  rate > 0 ? static_cast<double>(frames) * 1000.0 / rate : 0.0);
    return text;
}

std::string startedLate(const std::string& name, std::int64_t frames, int rate) {
    return quoted(name) + " started " + milliseconds(frames, rate) +
           " ms late: the program was held up longer than the output's margin";
}

std::string splitBySilence(const std::string& name) {
    return quoted(name) + " was split by silence: the sound output ran out of samples while it "
                          "played (an underrun)";
}

} // namespace

std::vector<std::string> playbackNotes(const media::PairTiming& heard, const std::string& first,
                                       const std::string& second, std::uint32_t isiMs) {
    std::vector<std::string> notes;
    // Each side that was late by a known number of frames gets its own note with the amount.
    if (heard.firstLateFrames > 0)
        notes.push_back(startedLate(first, heard.firstLateFrames, heard.rate));
    if (heard.secondLateFrames > 0)
        notes.push_back(startedLate(second, heard.secondLateFrames, heard.rate));
    // An output that tells lateness but not by how much.
    if (heard.late && heard.firstLateFrames <= 0 && heard.secondLateFrames <= 0)
        notes.push_back(quoted(first) + " and " + quoted(second) +
                        " were heard later than placed: the program was held up longer than "
                        "the output's margin");
    if (heard.firstSplit)
        notes.push_back(splitBySilence(first));
    if (heard.secondSplit)
        notes.push_back(splitBySilence(second));
    if (heard.gapStretched)
        notes.push_back("the gap before " + quoted(second) +
                        " was lengthened by silence: the sound output ran out of samples in it "
                        "(an underrun)");
    // A non-empty apart gives the reason the two sounds were split across streams. The note
    // compares the gap actually heard with isiMs.
    if (!heard.apart.empty())
        notes.push_back(quoted(first) + " and " + quoted(second) +
                        " cannot play on one output stream (" + heard.apart +
                        "): the gap between them was " + milliseconds(heard.gapFrames, heard.rate) +
                        " ms, not " + std::to_string(isiMs) + " ms");
    // Notes come in a fixed order: lateness, splits, the stretched gap, then separate streams. The
    // vector is empty when nothing is flagged.
    return notes;
}

void sayPlayback(const media::PairTiming& heard, const std::string& first,
                 const std::string& second, std::uint32_t isiMs) {
    // One line per note; nothing is written when the pair played as set up.
    for (const std::string& note : playbackNotes(heard, first, second, isiMs))
        std::fprintf(stderr, "sonmira: %s\n", note.c_str());
}

} // namespace sonmira::setup
