#include "setup/ParameterFile.h"

#include "setup/ProfileFile.h"

namespace sonmira::setup {

LoadResult loadParameters(const std::string& fileName) {
    const ProfileFile file = ProfileFile::load(fileName);
    LoadResult result;
    TestParameters& params = result.params;
    params.NStimuli = file.integer("nStim", "nStimuli", 0);
    params.Isi = file.integer("Test", "isi", 100);
    params.Feedback = file.integer("Test", "feedback", 0);
    params.Repeats = file.integer("Test", "repeats", 1);

    if (params.NStimuli < 0 || params.NStimuli > kMaxPairCount) {
        result.problem = "The parameter file \"" + fileName +
                         "\" gives nStimuli=" + std::to_string(params.NStimuli) +
                         "; a pair count must be 0 to " + std::to_string(kMaxPairCount) +
                         ", so no pairs were loaded";
        params.NStimuli = 0;
    }

    params.Pairs.reserve(static_cast<std::size_t>(params.NStimuli));
    for (std::int32_t i = 0; i < params.NStimuli; ++i) {
        std::string value = file.value("Stimuli", "pair" + std::to_string(i + 1)).value_or("");
        params.Pairs.push_back(splitPair(i, value));
    }
    return result;
}

Pdata splitPair(std::int32_t index, const std::string& value) {
    std::size_t comma = value.find(',');
    if (comma == std::string::npos)
        return Pdata{index, "", value};
    return Pdata{index, value.substr(0, comma), value.substr(comma + 1)};
}

std::string listLine(const Pdata& pair) {
    return std::to_string(pair.Index) + " " + pair.Stim1 + " " + pair.Stim2;
}

} // namespace sonmira::setup
