// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace sonmira::setup {

// The feedback pictures, looked up from the working directory: the parameter file's folder
// once one was chosen, so an experiment keeps them in an Images folder beside its own.
inline constexpr const char* kTickPicture = "../Images/Tick.bmp";
inline constexpr const char* kCrossPicture = "../Images/Cross.bmp";

} // namespace sonmira::setup
