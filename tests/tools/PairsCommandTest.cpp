// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/pairs/PairsCommand.h"
#include "tools/pairs/PairDesign.h"

#include "setup/ParameterFile.h"
#include "setup/TrialOrderSettings.h"
#include "tests/support/ReadFile.h"
#include "tests/tools/CommandOutcome.h"
#include "tests/tools/ExperimentFolder.h"
#include "tools/check/ExperimentCheck.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace sonmira::pairs {
namespace {

namespace fs = std::filesystem;
using testing::ExperimentFolder;
using Names = std::vector<std::pair<std::string, std::string>>;

using testing::Outcome;

// Relative paths in the arguments, such as "-o params.ini", are resolved against folder, as the
// later reads of folder/exp/params.ini show. The outcome holds the exit status and both streams.
Outcome runIn(const fs::path& folder, const std::vector<std::string>& arguments) {
    return testing::outcomeOf([&](std::ostream& out, std::ostream& err) {
        return runPairs(arguments, out, err, folder);
    });
}

using testing::readFile;

// The names are kept in file order, so a comparison checks the order the pairs were written in as
// well as which pairs they are.
Names namesOf(const setup::TestParameters& params) {
    Names names;
    for (const setup::Pdata& pair : params.Pairs) {
        names.emplace_back(pair.Stim1, pair.Stim2);
    }
    return names;
}

// One design: its options, and the pairs, in order, that the written file must load to for the
// sounds a, b and c.
struct DesignCase {
    const char* name;
    std::vector<std::string> options;
    Names pairs;
};

// Every sound with itself, then every ordered pair of two different sounds.
const Names kSameDifferent = {{"a", "a"}, {"b", "b"}, {"c", "c"}, {"a", "b"}, {"b", "a"},
                              {"a", "c"}, {"c", "a"}, {"b", "c"}, {"c", "b"}};

// With three sounds, same-different and --all both give 9 pairs, but --all goes row by row.
// Continuum step 1 keeps the 3 same pairs plus a,b and b,c in both orders, 7 in all. Step 2 keeps
// only a,c and c,a, 5 in all.
const DesignCase kDesigns[] = {
    {"same-different is the default", {}, kSameDifferent},
    {"same-different", {"--same-different"}, kSameDifferent},
    {"all ordered pairs",
     {"--all"},
     {{"a", "a"},
      {"a", "b"},
      {"a", "c"},
      {"b", "a"},
      {"b", "b"},
      {"b", "c"},
      {"c", "a"},
      {"c", "b"},
      {"c", "c"}}},
    {"continuum step 1",
     {"--continuum", "1"},
     {{"a", "a"}, {"b", "b"}, {"c", "c"}, {"a", "b"}, {"b", "a"}, {"b", "c"}, {"c", "b"}}},
    {"continuum step 2",
     {"--continuum", "2"},
     {{"a", "a"}, {"b", "b"}, {"c", "c"}, {"a", "c"}, {"c", "a"}}},
};

// Each design written to a file and read back by the program's own reader.
TEST(PairsCommand, EachDesignLoadsInTheProgramToExactlyItsPairs) {
    for (const DesignCase& c : kDesigns) {
        // Each round gets a fresh folder, because a second write to an existing params.ini would
        // be refused without --force.
        ExperimentFolder folder;
        std::vector<std::string> arguments = c.options;
        // Options come before the output file and the sounds, as a user would type them.
        arguments.insert(arguments.end(), {"-o", "params.ini", "a", "b", "c"});
        const Outcome outcome = runIn(folder.path(), arguments);
        ASSERT_EQ(outcome.status, 0) << c.name << ": " << outcome.err;
        // With -o, nothing goes to standard output.
        EXPECT_EQ(outcome.out, "") << c.name;

        const setup::LoadResult load = setup::loadParameters(folder.path() / "params.ini");
        EXPECT_FALSE(load.problem) << c.name;
        EXPECT_EQ(namesOf(load.params), c.pairs) << c.name;
        // nStimuli must equal the number of pairs written.
        EXPECT_EQ(load.params.NStimuli, static_cast<std::int32_t>(c.pairs.size())) << c.name;
        // These are the defaults when no option sets them.
        EXPECT_EQ(load.params.Isi, 100) << c.name;
        EXPECT_EQ(load.params.Feedback, 0) << c.name;
        EXPECT_EQ(load.params.Repeats, 1) << c.name;
    }
}

TEST(PairsCommand, WritesTheSettingsAndTheStandardOutput) {
    ExperimentFolder folder;
    // Without -o the file goes to standard output. Two sounds at step 1 give 2 same pairs plus x,y
    // and y,x, so nStimuli=4.
    const Outcome outcome = runIn(folder.path(), {"--isi", "500", "--feedback", "1", "--repeats",
                                                  "3", "--continuum", "1", "x.wav", "y.wav"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // seed=subject and file=timing.tsv appear even though no option named them.
    EXPECT_EQ(outcome.out, "[nStim]\nnStimuli=4\n[Test]\nisi=500\nfeedback=1\nrepeats=3\n"
                           "seed=subject\n[Log]\nfile=timing.tsv\n[Stimuli]\npair1=x.wav,x.wav\n"
                           "pair2=y.wav,y.wav\npair3=x.wav,y.wav\npair4=y.wav,x.wav\n");
}

// New experiments keep the timing log unless told not to; the program reads back the name.
TEST(PairsCommand, WritesTheTimingLogUnlessToldNot) {
    // Both rounds use the same arguments; the second puts --no-log in front.
    for (const bool keep : {true, false}) {
        ExperimentFolder folder;
        std::vector<std::string> arguments{"-o", "params.ini", "a", "b"};
        if (!keep)
            arguments.insert(arguments.begin(), "--no-log");
        const Outcome outcome = runIn(folder.path(), arguments);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        const setup::LoadResult load = setup::loadParameters(folder.path() / "params.ini");
        EXPECT_EQ(load.params.LogFileName, keep ? "timing.tsv" : "");
        // Two sounds give 2 same and 2 different pairs, whether or not the log is kept.
        EXPECT_EQ(load.params.NStimuli, 4) << "the pairs are still read";
    }
}

// The session's keys, read back by the program: the practice pairs built like the test's.
TEST(PairsCommand, WritesTheSessionAndPracticeTheProgramReadsBack) {
    ExperimentFolder folder;
    const Outcome outcome =
        runIn(folder.path(), {"--break-every", "20", "--instructions", "read-me.txt", "-o",
                              "params.ini", "a", "b", "c", "--practice", "p", "q"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const setup::LoadResult load = setup::loadParameters(folder.path() / "params.ini");
    EXPECT_FALSE(load.problem);
    // The practice options leave the test pairs unchanged.
    EXPECT_EQ(namesOf(load.params), kSameDifferent);
    EXPECT_EQ(load.params.Session.BreakEvery, 20);
    EXPECT_EQ(load.params.Session.Instructions, "read-me.txt");
    // The practice pairs follow the same-different design for p and q and are numbered from 0.
    EXPECT_EQ(
        load.params.Session.Practice.Pairs,
        (std::vector<setup::Pdata>{{0, "p", "p"}, {1, "q", "q"}, {2, "p", "q"}, {3, "q", "p"}}));

    // Without -o nothing is written into the folder, so reusing it is harmless. Without session or
    // practice options, neither section appears.
    const Outcome without = runIn(folder.path(), {"a", "b"});
    EXPECT_EQ(without.out.find("[Session]"), std::string::npos);
    EXPECT_EQ(without.out.find("[Practice]"), std::string::npos);
}

// Giving p twice names the same file twice, so the run fails with status 1 and leaves no file
// behind.
TEST(PairsCommand, APracticeSoundItCannotNameWritesNothing) {
    ExperimentFolder folder;
    const Outcome outcome =
        runIn(folder.path(), {"-o", "params.ini", "a", "b", "--practice", "p", "p"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("\"p\": the same file as \"p\""), std::string::npos) << outcome.err;
    EXPECT_FALSE(fs::exists(folder.path() / "params.ini"));
}

struct TrialOrderCase {
    const char* name;
    std::vector<std::string> options;
    // "fixed" writes no seed key, so the seed reads back empty.
    std::string seed; // as the program reads it back
    std::string order;
};

const TrialOrderCase kTrialOrders[] = {
    {"each subject their own order by default", {}, "subject", ""},
    {"a number", {"--seed", "20261217"}, "20261217", ""},
    {"the clock", {"--seed", "clock"}, "clock", ""},
    {"fixed writes no seed", {"--seed", "fixed"}, "", ""},
    {"no doublets", {"--order", "nodoublets"}, "subject", "nodoublets"},
    {"shuffle said outright", {"--seed", "7", "--order", "shuffle"}, "7", "shuffle"},
};

TEST(PairsCommand, WritesTheSeedAndOrderTheProgramReadsBack) {
    for (const TrialOrderCase& c : kTrialOrders) {
        ExperimentFolder folder;
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {"-o", "params.ini", "a", "b"});
        const Outcome outcome = runIn(folder.path(), arguments);
        ASSERT_EQ(outcome.status, 0) << c.name << ": " << outcome.err;
        const setup::TestParameters params =
            setup::loadParameters(folder.path() / "params.ini").params;
        EXPECT_EQ(params.Seed, c.seed) << c.name;
        EXPECT_EQ(params.Order, c.order) << c.name;
        // Every seed and order written must also be accepted when turned into trial order
        // settings.
        EXPECT_NO_THROW(setup::trialOrderSettings(params)) << c.name;
    }
}

TEST(PairsCommand, NamesBelowTheOutputFolderAreRelativeToItOthersAbsolute) {
    ExperimentFolder folder;
    // Only exp/sounds is created; b.wav and c.wav need not exist for their names to be written.
    fs::create_directories(folder.path() / "exp" / "sounds");
    const fs::path outside = folder.path() / "elsewhere.wav";
    const Outcome outcome =
        runIn(folder.path(), {"-o", "exp/params.ini", "exp/sounds/a.wav", "./exp/b.wav",
                              "exp/../exp/sounds/c.wav", outside.string()});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const auto load = setup::loadParameters(folder.path() / "exp" / "params.ini");
    // This guards the indexing below. The first pairs are the same pairs, one per sound, in the
    // order given.
    ASSERT_GE(load.params.Pairs.size(), 4u);
    EXPECT_EQ(load.params.Pairs[0].Stim1, "sounds/a.wav");
    // "./exp/b.wav" normalizes to exp/b.wav and is written relative to exp;
    // "exp/../exp/sounds/c.wav" collapses the same way to sounds/c.wav.
    EXPECT_EQ(load.params.Pairs[1].Stim1, "b.wav");
    EXPECT_EQ(load.params.Pairs[2].Stim1, "sounds/c.wav");
    // A sound outside the output's folder keeps its absolute path, in lexically normal form.
    EXPECT_EQ(load.params.Pairs[3].Stim1, outside.lexically_normal().string());
}

struct RefusedName {
    const char* name;
    std::string sound;
    const char* reason;
};

// Each sound is paired with ok.wav, and "./ok.wav" names that same file. The long name paired with
// itself makes a value of 1100+1+1100=2201 characters, more than the 2047 named in the message.
const RefusedName kRefused[] = {
    {"comma in a first name", "a,b.wav", "holds a comma"},
    {"line feed", "a\nb.wav", "control character"},
    {"carriage return", "a.wav\r", "control character"},
    {"tab", "a\tb.wav", "control character"},
    {"escape", "a\x1b.wav", "control character"},
    {"leading blank", " a.wav", "begins or ends with a blank"},
    {"trailing blank", "a.wav ", "begins or ends with a blank"},
    {"empty name", "", "an empty name"},
    {"quotes at both ends of the value", "\"q\"", "same quote"},
    {"the same file twice", "./ok.wav", "the same file as"},
    {"a value the reader would cut", std::string(1100, 'n'), "longer than the 2047"},
};

TEST(PairsCommand, RefusesNamesTheProgramCouldNotReadBackAndWritesNothing) {
    for (const RefusedName& c : kRefused) {
        ExperimentFolder folder;
        const Outcome outcome = runIn(folder.path(), {"-o", "params.ini", "ok.wav", c.sound});
        // Refused names exit with 1, while usage mistakes exit with 2.
        EXPECT_EQ(outcome.status, 1) << c.name;
        EXPECT_NE(outcome.err.find(c.reason), std::string::npos) << c.name << ": " << outcome.err;
        EXPECT_NE(outcome.err.find("nothing written"), std::string::npos) << c.name;
        // The names are checked before anything is written, so no partial file is left.
        EXPECT_FALSE(fs::exists(folder.path() / "params.ini")) << c.name;
    }
}

TEST(PairsCommand, NeverReplacesAFileWithoutForce) {
    ExperimentFolder folder;
    folder.writeFile("params.ini", "keep me\n");
    const Outcome refused = runIn(folder.path(), {"-o", "params.ini", "a.wav", "b.wav"});
    // An existing file is a usage error: the status is 2 and the file's bytes stay as they were.
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("the file exists (--force replaces it)"), std::string::npos)
        << refused.err;
    EXPECT_EQ(readFile(folder.path() / "params.ini"), "keep me\n");

    const Outcome forced = runIn(folder.path(), {"--force", "-o", "params.ini", "a.wav", "b.wav"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    // --force replaces it with a file holding the 4 pairs of two sounds.
    EXPECT_EQ(setup::loadParameters(folder.path() / "params.ini").params.NStimuli, 4);
}

struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    const char* says;
};

// --help and --version exit with 0, and every mistake exits with 2. "18446744073709551616" is one
// past the largest unsigned 64-bit value. "--continuum 2" with two sounds fails because the step
// must be 1 to one less than the number of sounds.
const UsageCase kUsage[] = {
    {"help", {"--help"}, 0, "--continuum STEP"},
    {"version", {"--version"}, 0, "sonmira-pairs 0."},
    {"no sound", {}, 2, "SOUND is required"},
    {"one sound", {"a.wav"}, 2, "at least two sounds"},
    {"two designs", {"--all", "--continuum", "1", "a", "b"}, 2, "excludes"},
    {"step as long as the continuum", {"--continuum", "2", "a", "b"}, 2, "step must be 1 to 1"},
    {"feedback other than 0 or 1", {"--feedback", "2", "a", "b"}, 2, "feedback"},
    {"force without a file", {"--force", "a", "b"}, 2, "requires"},
    {"help names the default seed", {"--help"}, 0, "\"subject\" (the default"},
    {"seed neither word nor number", {"--seed", "0x10", "a", "b"}, 2, "\"0x10\" is not subject"},
    {"seed beyond 64 bits", {"--seed", "18446744073709551616", "a", "b"}, 2, "is not subject"},
    {"order unknown", {"--order", "balanced", "a", "b"}, 2, "--order"},
};

TEST(PairsCommand, ArgumentsAndTheirMistakes) {
    // One folder serves every row, since no row passes -o and so none writes a file.
    ExperimentFolder folder;
    for (const UsageCase& c : kUsage) {
        const Outcome outcome = runIn(folder.path(), c.arguments);
        EXPECT_EQ(outcome.status, c.status) << c.name << ": " << outcome.err;
        // The text is searched in both streams, so it may appear on either one.
        EXPECT_NE((outcome.out + outcome.err).find(c.says), std::string::npos)
            << c.name << ": " << outcome.out << outcome.err;
    }
}

// The written file is a whole experiment: sonmira-check finds nothing wrong with it.
TEST(PairsCommand, TheCheckPassesOnTheWrittenFile) {
    ExperimentFolder folder;
    for (const int hz : {1000, 1010, 1020}) {
        // Real tone files are written, so the check can open each sound the parameter file names.
        folder.writeTone("tone" + std::to_string(hz) + ".wav", 48000, 0.3, hz);
    }
    const Outcome outcome = runIn(folder.path(), {"-o", "params.ini", "--repeats", "2",
                                                  "tone1000.wav", "tone1010.wav", "tone1020.wav"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const check::ExperimentCheck result =
        check::checkExperiment((folder.path() / "params.ini").string());
    // Beyond hasErrors, the loop below turns any finding at all, not only errors, into a failure.
    EXPECT_FALSE(result.hasErrors());
    for (const check::Finding& finding : result.findings) {
        ADD_FAILURE() << finding.text;
    }
}

} // namespace
} // namespace sonmira::pairs
