// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/TimingLogFacts.h"

#include "run/FileDigest.h"

namespace sonmira::run {

std::string loggedDevice(const std::optional<media::OutputFacts>& facts,
                         const media::OutputSettings& settings) {
    // A device name the output reports wins over the parameter file's; an empty reported name
    // falls through to the settings.
    if (facts && !facts->device.empty())
        return facts->device;
    return settings.device.empty() ? "default" : settings.device;
}

timing::RunFacts runFacts(const setup::TestState& test, const RunStart& start,
                          const std::optional<media::OutputFacts>& output) {
    timing::RunFacts facts;
    facts.runStart = isoLocalTime(start.wall);
    facts.start = start.moment;
    facts.subject = test.Subject;
    facts.resultsFile = test.ResultsFileName;
    facts.parameterFile = test.ParamFileName;
    // The digest is of the file on disk at this moment; a DigestError from sha256OfFile passes to
    // the caller.
    facts.parameterSha256 = sha256OfFile(test.ParamFileName);
    facts.programVersion = SONMIRA_VERSION;
    facts.device = loggedDevice(output, test.Output);
    // Without output facts volumePercent stays empty and the volume column is written empty; the
    // seed stays 0 until the run's start sets it.
    if (output)
        facts.volumePercent = output->volumePercent;
    return facts;
}

} // namespace sonmira::run
