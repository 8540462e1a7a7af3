// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/PlaybackText.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace sonmira::setup {
namespace {

// heard changes a timing that starts out as played exactly. notes lists the sentences expected, in
// order.
struct Case {
    const char* name;
    std::function<void(media::PairTiming&)> heard;
    std::vector<std::string> notes;
};

// A pair of "a.wav" and "b.wav" at 48 kHz with 500 ms asked between them.
TEST(PlaybackText, EachEventIsOneSentenceNamingItsSound) {
    const Case cases[] = {
        {"HeardAsSetUp", [](media::PairTiming&) {}, {}},
        {"FirstLate",
         [](media::PairTiming& t) {
             // At 48000 frames a second, 240 frames are 5.0 ms.
             t.late = true;
             t.firstLateFrames = 240;
         },
         {"\"a.wav\" started 5.0 ms late: the program was held up longer than the output's "
          "margin"}},
        {"SecondAddsToTheDelay",
         [](media::PairTiming& t) {
             // 48 frames at 48 kHz are 1.0 ms. Only the second sound is late, so only "b.wav" is
             // named.
             t.late = true;
             t.secondLateFrames = 48;
         },
         {"\"b.wav\" started 1.0 ms late: the program was held up longer than the output's "
          "margin"}},
        {"LateByAnUnknownAmount",
         [](media::PairTiming& t) { t.late = true; },
         {"\"a.wav\" and \"b.wav\" were heard later than placed: the program was held up longer "
          "than the output's margin"}},
        {"BothSplitAndTheGapStretched",
         [](media::PairTiming& t) {
             // Each flag gives its own sentence, in the order first sound, second sound, then gap.
             t.firstSplit = true;
             t.secondSplit = true;
             t.gapStretched = true;
         },
         {"\"a.wav\" was split by silence: the sound output ran out of samples while it played "
          "(an underrun)",
          "\"b.wav\" was split by silence: the sound output ran out of samples while it played "
          "(an underrun)",
          "the gap before \"b.wav\" was lengthened by silence: the sound output ran out of "
          "samples in it (an underrun)"}},
        {"OnTwoStreams",
         [](media::PairTiming& t) {
             // 24120 frames at 48000 Hz are 502.5 ms, against the 24000 frames (500 ms) asked.
             t.apart = "44100 Hz against 48000 Hz";
             t.gapFrames = 24120;
         },
         {"\"a.wav\" and \"b.wav\" cannot play on one output stream (44100 Hz against 48000 "
          "Hz): the gap between them was 502.5 ms, not 500 ms"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts fresh. The gap equals the asked ISI of 24000 frames, which is 500 ms at
        // 48 kHz, so the untouched timing yields no notes at all.
        media::PairTiming heard;
        heard.rate = 48000;
        heard.gapFrames = heard.isiFrames = 24000;
        c.heard(heard);
        EXPECT_EQ(playbackNotes(heard, "a.wav", "b.wav", 500), c.notes);
    }
}

} // namespace
} // namespace sonmira::setup
