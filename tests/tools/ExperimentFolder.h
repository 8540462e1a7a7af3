// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tests/support/TempFolder.h"

#include <filesystem>
#include <string>

namespace sonmira::testing {

// A temporary experiment folder with generated sounds, pictures and parameter files; removed
// with everything in it when the object goes.
class ExperimentFolder {
public:
    ExperimentFolder();

    // The folder the parameter files and sounds go in; "../Images" is beside it.
    const std::filesystem::path& path() const { return m_experiment; }

    // A 16-bit PCM WAV sine of `hz` at `amplitude` of full scale (1.0 clips its peaks), with
    // raised-cosine on and off ramps of `rampSeconds` so that it does not click.
    std::string writeTone(const std::string& name, int rate, double seconds, double hz = 1000.0,
                          double amplitude = 0.25, int channels = 1,
                          double rampSeconds = 0.005) const;
    std::string writeFile(const std::string& name, const std::string& bytes) const;
    // A valid 2 x 2 pixel, 24-bit BMP under ../Images.
    void writeFeedbackPicture(const std::string& name) const;
    // Returns the picture's path.
    std::string writeFeedbackPictureBytes(const std::string& name, const std::string& bytes) const;

private:
    testing::TempFolder m_root;
    std::filesystem::path m_experiment;
};

// The bytes of a 24-bit BMP of `width` x `height` white pixels.
std::string bmpBytes(int width, int height);

} // namespace sonmira::testing
