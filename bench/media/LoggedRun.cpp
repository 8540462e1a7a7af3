// SPDX-License-Identifier: GPL-3.0-or-later
#include "LoggedRun.h"

#include <fstream>

namespace sonmira::bench {

// Pair p takes files 2p and 2p+1 and is numbered p from 0. files.at throws out_of_range when fewer
// than 2 * pairs files are given.
setup::TestState loggedRun(const std::vector<std::string>& files, std::size_t pairs,
                           std::int32_t isiMs, std::int32_t repeats,
                           const testing::TempFolder& folder) {
    setup::TestState test;
    for (std::size_t pair = 0; pair < pairs; ++pair)
        test.Pairs.push_back(
            {static_cast<std::int32_t>(pair), files.at(2 * pair), files.at(2 * pair + 1)});
    test.NStimuli = static_cast<std::int32_t>(pairs);
    test.Isi = isiMs;
    test.Repeats = repeats;
    test.ResultsFileName = folder / "answers.dat";
    test.LogFileName = folder / "timing.tsv";
    test.ParamFileName = folder / "run.ini";
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before the state is returned. Its [Log] entry asks the run to write the timing log
    // into the same folder.
    std::ofstream(test.ParamFileName) << "[Log]\nfile=" << test.LogFileName << "\n";
    return test;
}

} // namespace sonmira::bench
