// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/OutputControl.h"
#include "media/Pause.h"
#include "media/Player.h"

#include <memory>

namespace sonmira::media {

// A way of making sound: the player and the pause that goes with it. Lives for the whole
// program; one thread (the window thread).
class SoundBackend {
public:
    virtual ~SoundBackend() = default;

    virtual Player& player() = 0;
    virtual Pause& pause() = 0;
    // Which output the player plays to, and the checks of its volumes.
    virtual OutputControl& output() = 0;
};

// The program's backend. Each backend library defines it; the program links exactly one
// (app/CMakeLists.txt). Does no sound work and never throws: a program starts without a
// sound device, and the first sound played then says why it cannot be heard.
std::unique_ptr<SoundBackend> makeSoundBackend();

} // namespace sonmira::media
