// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/faults/TestExperiment.h"

#include "tests/audio/TestSounds.h"
#include "tests/support/ReadFile.h"

#include <filesystem>
#include <fstream>
#include <sndfile.h>
#include <sstream>
#include <stdexcept>

namespace sonmira::faults {

namespace fs = std::filesystem;

std::string writeExperiment(const std::string& folder, const ExperimentPlan& plan) {
    // Sounds and test.ini go under folder/experiment, and the two pictures under folder/Images.
    // Files that already exist are overwritten. Sounds are mono 16-bit PCM WAV at plan.rate. The
    // ini's path is returned.
    const fs::path experiment = fs::path(folder) / "experiment";
    fs::create_directories(experiment);
    fs::create_directories(fs::path(folder) / "Images");
    for (const char* picture : {"Tick.bmp", "Cross.bmp"})
        fs::copy_file(fs::path(SONMIRA_SOURCE_DIR) / "examples/Images" / picture,
                      fs::path(folder) / "Images" / picture, fs::copy_options::overwrite_existing);
    for (const auto& [name, samples] : plan.sounds)
        testaudio::writeSound((experiment / name).string(), plan.rate, 1,
                              SF_FORMAT_WAV | SF_FORMAT_PCM_16, samples);

    const fs::path parameterFile = experiment / "test.ini";
    std::ofstream ini(parameterFile, std::ios::binary);
    // nStimuli is the pair count, and pairs are numbered from 1. For example, twoPairs writes
    // pair1=a.wav,a.wav and pair2=a.wav,b.wav.
    ini << "[nStim]\nnStimuli=" << plan.pairs.size() << "\n[Test]\nisi=" << plan.isi
        << "\nfeedback=" << plan.feedback << "\nrepeats=" << plan.repeats << "\n[Stimuli]\n";
    for (std::size_t i = 0; i < plan.pairs.size(); ++i)
        ini << "pair" << i + 1 << "=" << plan.pairs[i].first << "," << plan.pairs[i].second << "\n";
    // Flushing here makes a write failure show up as an exception, not as an experiment file the
    // program cannot read.
    if (!ini.flush())
        throw std::runtime_error("Cannot write \"" + parameterFile.string() + "\"");
    return parameterFile.string();
}

ResultsContent readResults(const std::string& path) {
    ResultsContent content;
    const std::string text = testing::readFile(path);

    std::size_t at = 0;
    // Only lines ended by "\r\n" are taken. Trailing text without one is dropped and clears
    // endsWithLineEnd. A lone '\n' inside a line is counted in bareLineFeeds, and the line is
    // still used.
    while (at < text.size()) {
        const auto end = text.find("\r\n", at);
        if (end == std::string::npos) {
            content.endsWithLineEnd = false;
            break;
        }
        const std::string line = text.substr(at, end - at);
        at = end + 2;
        if (line.find('\n') != std::string::npos)
            ++content.bareLineFeeds;
        if (!line.empty() && line.front() == ';') {
            content.headerLines.push_back(line);
            continue;
        }
        std::vector<std::string> fields;
        std::istringstream stream(line);
        // Splitting on tabs drops a trailing empty field: "a\tb\t" gives {"a", "b"}. An empty line
        // gives a record with no fields.
        for (std::string field; std::getline(stream, field, '\t');)
            fields.push_back(field);
        content.records.push_back(fields);
    }
    return content;
}

} // namespace sonmira::faults
