// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "setup/TestState.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonmira::setup {

class ProfileFile;

// The optional sections of a long session: what the subject reads before, between and after
// the trials, a practice block, and the screen the test window opens on. Each is opt-in: a
// file without them runs with the same windows, orders and results file as one written before
// they existed.
inline constexpr std::string_view kSessionSection = "Session";
inline constexpr std::string_view kInstructionsKey = "instructions";
inline constexpr std::string_view kBreakEveryKey = "break_every";
inline constexpr std::string_view kBreakTextKey = "break_text";
inline constexpr std::string_view kEndTextKey = "end_text";
inline constexpr std::string_view kProgressKey = "progress";

// The practice block's keys are those of the main test, in a section of their own.
inline constexpr std::string_view kPracticeSection = "Practice";
inline constexpr std::string_view kPracticeCountKey = "nStimuli";
inline constexpr std::string_view kPracticeRepeatsKey = "repeats";
inline constexpr std::string_view kPracticeFeedbackKey = "feedback";

inline constexpr std::string_view kWindowSection = "Window";
inline constexpr std::string_view kScreenKey = "screen";
inline constexpr std::string_view kFullScreenKey = "fullscreen";
inline constexpr std::string_view kScaleKey = "scale";
// Below half size the answer buttons are too small to hit; beyond 4 they leave a 4K screen.
inline constexpr double kMinScale = 0.5;
inline constexpr double kMaxScale = 4.0;

struct SessionRead {
    SessionSettings settings;
    // The first value that could not be read, naming the file, the key, its section and the
    // value; the key then keeps its default.
    std::optional<std::string> problem;
};

// Reads [Session], [Practice] and [Window]. An absent or empty key keeps its default.
SessionRead readSession(const ProfileFile& file, const std::string& fileName);

// The screen `wanted` names among `names` (in the order the window system lists them): by
// name, without regard to ASCII case, or by its number from 1. None when it names no screen.
std::optional<std::size_t> chooseScreen(std::string_view wanted,
                                        const std::vector<std::string>& names);
// "The screen "X" given by screen= in [Window] does not exist; the screens are 1 "A", 2 "B"."
std::string missingScreenText(std::string_view wanted, const std::vector<std::string>& names);

// A designed rectangle scaled by `scale` and moved so that the designed area, scaled, is
// centred in an area of `width` by `height`.
struct Box {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const Box&) const = default;
};
Box centredBox(const Box& designed, const Box& designedArea, int width, int height, double scale);

} // namespace sonmira::setup
