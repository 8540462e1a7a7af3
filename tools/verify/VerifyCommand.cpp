// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/verify/VerifyCommand.h"

#include "tools/text/CommandLine.h"
#include "tools/verify/Verification.h"
#include "tools/verify/VerificationText.h"

#include <CLI/CLI.hpp>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

namespace sonmira::verify {

namespace {

using Clock = std::chrono::steady_clock;

// Rounds to the nearest whole second before splitting into minutes and seconds, so 59.6 s becomes
// 60 and reads "1:00", and 125.2 s becomes 125 and reads "2:05". The seconds are padded to two
// digits; the minutes are not.
std::string minutesAndSeconds(double seconds) {
    const auto whole = static_cast<long>(seconds + 0.5);
    const long rest = whole % 60;
    return std::to_string(whole / 60) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

// Why the report cannot be written where it is asked for; nothing when it can. Checked
// before the run, which takes minutes.
std::optional<std::string> reportProblem(const std::string& file) {
    namespace fs = std::filesystem;
    // The filesystem queries report errors through this code instead of throwing. A failed query
    // reads as false, which leaves the decision to the access check below.
    std::error_code error;
    if (fs::is_directory(file, error))
        return "it is a folder";
    const bool exists = fs::exists(file, error);
    // A bare name such as "report.tsv" has an empty parent path, so the current folder stands in
    // for it.
    fs::path folder = fs::path(file).parent_path();
    if (folder.empty())
        folder = ".";
    // An existing file needs write permission only. A new file needs write and search permission
    // on its folder to be created there. When either is missing, the reason is taken from errno.
    if (::access(exists ? file.c_str() : folder.c_str(), exists ? W_OK : W_OK | X_OK) != 0)
        return std::strerror(errno);
    return std::nullopt;
}

// Where the trial order came from, when the file's seed makes it differ from run to run.
std::optional<std::string> seedLine(const VerificationResult& result, bool subjectGiven) {
    // Only a seed that changes from run to run gets a line. Clock draws a fresh seed each run, so
    // the line names the seed to put in the file to replay it. Subject derives the seed from the
    // subject's name, and without --subject the line hints how to choose another subject.
    const std::string seed = std::to_string(result.seed);
    switch (result.seedSource) {
    case setup::SeedSetting::Source::Clock:
        return "seed=clock drew seed " + seed + "; seed=" + seed +
               " in [Test] replays this trial order";
    case setup::SeedSetting::Source::Subject:
        return "seed=subject: the trial order of subject \"" + result.subject + "\", seed " + seed +
               (subjectGiven ? "" : " (--subject NAME verifies another subject's)");
    case setup::SeedSetting::Source::ProgramStart:
    case setup::SeedSetting::Source::Number:
        break;
    }
    return std::nullopt;
}

} // namespace

int runVerify(const std::vector<std::string>& arguments, media::SoundBackend& backend,
              std::ostream& out, std::ostream& err, bool terminal) {
    // The description and the program name shown here appear in the help output.
    CLI::App app("Plays an experiment through its output with automatic answers, records what "
                 "the sound server's output received and tells whether every sound arrived "
                 "unchanged and every gap exact to the frame.",
                 "sonmira-verify");
    text::addStandardFlags(app);
    VerifyOptions options;
    // Left empty unless --repeats is given, so the repetition count from the parameter file stays
    // in force.
    std::optional<std::int32_t> repeats;
    std::string answers = "correct";
    int answerAfter = 300;
    std::string reportFile;
    app.add_option("PARAMS.ini", options.parameterFile, "the parameter file")->required();
    app.add_option("--repeats", repeats, "repetitions instead of the file's")
        ->option_text("N")
        ->check(CLI::Range(1, 1'000'000));
    app.add_option("--answers", answers, "how each trial is answered (default correct)")
        ->option_text("correct|same|different|random")
        ->check(CLI::IsMember({"correct", "same", "different", "random"}));
    app.add_option("--answer-after", answerAfter,
                   "milliseconds after the second sound until the answer (default 300)")
        ->option_text("MS")
        ->check(CLI::Range(0, 600'000));
    app.add_option("--report", reportFile, "writes the per-trial table there, TAB-separated")
        ->option_text("FILE");
    std::optional<std::string> subject;
    app.add_option("--subject", subject,
                   "the subject whose trial order seed=subject draws (default SubjectName, "
                   "as the setup window has it)")
        ->option_text("NAME");
    // A status from parsing ends the command with that status as its exit code; no status means
    // the options were read and the run goes on.
    if (const auto status = text::parseCommandLine(app, arguments, out, err))
        return *status;

    // The IsMember check on --answers admits only these four keys, and the default "correct" is
    // one of them, so rules.at below finds every accepted value.
    static const std::map<std::string, AnswerRule> rules = {{"correct", AnswerRule::Correct},
                                                            {"same", AnswerRule::Same},
                                                            {"different", AnswerRule::Different},
                                                            {"random", AnswerRule::Random}};
    // The report target is checked before the run, which takes minutes, so an unwritable path
    // fails with status 2 at once.
    if (!reportFile.empty())
        if (const auto problem = reportProblem(reportFile)) {
            err << "sonmira-verify: cannot write the report \"" << reportFile << "\": " << *problem
                << '\n';
            return 2;
        }
    options.repeats = repeats;
    options.subject = subject;
    options.answers = rules.at(answers);
    options.answerAfter = std::chrono::milliseconds(answerAfter);
    // The callback captures out by reference; it stays valid because verifyExperiment returns
    // before runVerify does.
    options.starting = [&out](const OutputDescription& output) {
        out << "Plays the experiment aloud on " << output.name
            << ": take the headphones off the subject.\n"
            << std::flush;
    };
    const Clock::time_point start = Clock::now();
    // The progress line relies on a carriage return and the erase-to-end-of-line escape, which
    // only make sense on a terminal. Without one, no progress is written.
    if (terminal)
        options.progress = [&err, start](std::size_t done, std::size_t total) {
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            // Remaining time is the average time per finished trial times the trials still to
            // come. For example, 10 of 40 done after 30 s gives 3 s × 30 = 90 s, shown as "1:30".
            const double left =
                elapsed / static_cast<double>(done) * static_cast<double>(total - done);
            err << "\rtrial " << done << " of " << total << ", " << minutesAndSeconds(left)
                << " left\x1b[K" << std::flush;
        };

    VerificationResult result;
    try {
        result = verifyExperiment(options, backend);
    } catch (const CannotVerify& error) {
        // The progress line is erased first, so the message starts at the left edge instead of
        // being appended to it.
        if (terminal)
            err << "\r\x1b[K";
        err << "sonmira-verify: cannot verify: " << error.what() << '\n';
        return 2;
    } catch (const RunFailed& error) {
        if (terminal)
            err << "\r\x1b[K";
        err << "sonmira-verify: the run failed: " << error.what() << '\n';
        return 1;
    } catch (const std::exception& error) {
        // The recording broke off, the parameter file's folder went away: nothing to tell.
        if (terminal)
            err << "\r\x1b[K";
        err << "sonmira-verify: cannot verify: " << error.what() << '\n';
        return 2;
    }
    // After a successful run the progress line is erased before the results are printed on out.
    if (terminal)
        err << "\r\x1b[K" << std::flush;

    // The results appear in this order: the seed line, one line per trial problem, the summary,
    // then the indented causes and unseen volumes.
    if (const auto line = seedLine(result, subject.has_value()))
        out << *line << '\n';
    for (const std::string& line : trialProblems(result.trials, result.places))
        out << line << '\n';
    out << summaryLine(result.trials, result.output) << '\n';
    for (const std::string& line : causes(result.trials, result.sounds, result.output))
        out << "  " << line << '\n';
    for (const ServerVolume& volume : result.unseenVolumes)
        out << "  " << unseenVolumeLine(volume) << '\n';
    if (!reportFile.empty()) {
        // The report is written only after the results are printed. Binary mode leaves the
        // newlines untranslated.
        std::ofstream report(reportFile, std::ios::binary);
        writeTrialTable(report, result.trials, result.places);
        report.close();
        // Checking after close also catches a failure while flushing, such as a full disk or a
        // file size limit. The status is then 2, even though the results were already printed.
        if (!report) {
            err << "sonmira-verify: cannot write the report \"" << reportFile << "\"\n";
            return 2;
        }
    }
    // Returns 0 only when every trial verified and no volume that is not as set up went unseen by
    // the recording; any other outcome returns 1.
    return verified(result.trials) && result.unseenVolumes.empty() ? 0 : 1;
}

} // namespace sonmira::verify
