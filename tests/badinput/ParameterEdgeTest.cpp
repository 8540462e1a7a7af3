// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/ParameterFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace sonmira::setup {
namespace {

constexpr std::size_t kMegabyte = 1 << 20;

// What a load may take beyond what it took before, as a guard against unbounded growth, not
// a budget: while the pair table is built the reader holds the file's text once, a view of
// every name and value into it and an index slot per name, and then the table's two strings
// per pair; the largest count's table of empty pairs needs about 70 MB whatever the file.
// AddressSanitizer's red zones and quarantine about double both. What the rows load is the
// reader's rules at sizes its own tests (tests/setup) do not reach.
#ifdef SONMIRA_SANITIZED
constexpr std::size_t kSanitizerFactor = 2;
#else
constexpr std::size_t kSanitizerFactor = 1;
#endif
constexpr std::size_t kGrowthPerFileByte = 8 * kSanitizerFactor;
constexpr std::size_t kGrowthAllowance = 128 * kMegabyte * kSanitizerFactor;

struct EdgeCase {
    std::string name;
    std::function<void(std::ostream&)> write;
    std::function<void(const LoadResult&, const std::string& path)> check;

    friend void PrintTo(const EdgeCase& row, std::ostream* out) { *out << row.name; }
};

std::function<void(std::ostream&)> bytes(std::string text) {
    return [text](std::ostream& out) { out << text; };
}

std::function<void(const LoadResult&, const std::string&)> loads(TestParameters expected) {
    return [expected](const LoadResult& loaded, const std::string&) {
        EXPECT_EQ(loaded.params, expected);
        EXPECT_FALSE(loaded.problem) << *loaded.problem;
    };
}

std::string pairName(int pair, const char* which) {
    return std::to_string(pair) + "-" + which + ".wav";
}

// About 50 MB: the largest table there may be, each pair named in full as pairName() says.
void writeFiftyMegabytesOfPairs(std::ostream& out) {
    out << "[nStim]\nnStimuli=" << kMaxPairCount << "\n[Test]\nisi=250\n[Stimuli]\n";
    for (int i = 1; i <= kMaxPairCount; ++i)
        out << "pair" << i << '=' << i << "-first.wav," << i << "-second.wav\n";
}

void checkFiftyMegabytesOfPairs(const LoadResult& loaded, const std::string&) {
    EXPECT_FALSE(loaded.problem);
    ASSERT_EQ(loaded.params.NStimuli, kMaxPairCount);
    ASSERT_EQ(loaded.params.Pairs.size(), static_cast<std::size_t>(kMaxPairCount));
    EXPECT_EQ(loaded.params.Isi, 250);
    for (int i = 0; i < kMaxPairCount; ++i) {
        const Pdata expected{i, pairName(i + 1, "first"), pairName(i + 1, "second")};
        ASSERT_EQ(loaded.params.Pairs[static_cast<std::size_t>(i)], expected);
    }
}

const std::string kCountOfTwo = "[nStim]\nnStimuli=2\n";
const std::string kTwoPairs = "[Stimuli]\npair1=a.wav,b.wav\npair2=c.wav,d.wav\n";

std::vector<EdgeCase> edgeCases() {
    return {
        {"LargestCountInATinyFile", bytes("[nStim]\nnStimuli=1000000\n"),
         [](const LoadResult& loaded, const std::string&) {
             EXPECT_FALSE(loaded.problem);
             ASSERT_EQ(loaded.params.Pairs.size(), 1'000'000u);
             EXPECT_EQ(loaded.params.Pairs.back(), (Pdata{999'999, "", ""}));
         }},
        // Values are cut to 2047 characters, so the comma far behind is never seen.
        {"ValueOfOneMegabyte",
         bytes("[nStim]\nnStimuli=1\n[Stimuli]\npair1=" + std::string(kMegabyte, 'a') + ",b.wav\n"),
         loads({1, 100, 0, 1, {{0, "", std::string(2047, 'a')}}})},
        {"LineOfOneMegabyteBetweenEntries",
         bytes(kCountOfTwo + std::string(kMegabyte, 'x') + "\n" + kTwoPairs),
         loads({2, 100, 0, 1, {{0, "a.wav", "b.wav"}, {1, "c.wav", "d.wav"}}})},
        {"SectionNameOfOneMegabyte",
         bytes("[" + std::string(kMegabyte, 's') + "]\nnStimuli=5\n" + kCountOfTwo + kTwoPairs),
         loads({2, 100, 0, 1, {{0, "a.wav", "b.wav"}, {1, "c.wav", "d.wav"}}})},
        {"FiftyMegabytesOfPairs", writeFiftyMegabytesOfPairs, checkFiftyMegabytesOfPairs},
        {"FiftyMegabyteLine",
         [](std::ostream& out) {
             out << "[nStim]\nnStimuli=1\n[Stimuli]\npair1=a.wav,";
             const std::string block(kMegabyte, 'b');
             for (int i = 0; i < 50; ++i)
                 out << block;
             out << '\n';
         },
         loads({1, 100, 0, 1, {{0, "a.wav", std::string(2047 - 6, 'b')}}})},
    };
}

// What a load in a child process gave.
struct ChildLoad {
    bool checkFailed = false;
    std::size_t peakGrowth = 0; // bytes of memory at the load's peak beyond those before it
};

// Loads and checks `path` in a child that does nothing else, so that its peak memory is the
// load's own and no earlier peak of this process hides it. The check's failures are printed
// by the child.
std::optional<ChildLoad> loadInChild(const EdgeCase& row, const std::string& path) {
    return testing::runInForkedChild<ChildLoad>([&] {
        ChildLoad result;
        rusage before{};
        ::getrusage(RUSAGE_SELF, &before);
        {
            const LoadResult loaded = loadParameters(path);
            rusage after{};
            ::getrusage(RUSAGE_SELF, &after);
            result.peakGrowth = static_cast<std::size_t>(after.ru_maxrss - before.ru_maxrss) * 1024;
            row.check(loaded, path);
        }
        result.checkFailed = ::testing::Test::HasFailure();
        return result;
    });
}

class ParameterEdge : public ::testing::TestWithParam<EdgeCase> {
protected:
    testing::TempFolder m_folder;
};

TEST_P(ParameterEdge, LoadsByTheRulesInBoundedMemory) {
    const EdgeCase& row = GetParam();
    const std::string path = m_folder / (row.name + ".ini");
    {
        std::ofstream out(path, std::ios::binary);
        row.write(out);
        ASSERT_TRUE(out.flush()) << "cannot write " << path;
    }
    const std::optional<ChildLoad> load = loadInChild(row, path);
    ASSERT_TRUE(load) << "the load of " << path << " did not come back";
    EXPECT_FALSE(load->checkFailed) << "the loaded parameters differ; the messages above say how";
    const std::size_t size = std::filesystem::file_size(path);
    EXPECT_LE(load->peakGrowth, kGrowthPerFileByte * size + kGrowthAllowance)
        << "a load of " << size << " bytes took " << load->peakGrowth / kMegabyte << " MB";
}

INSTANTIATE_TEST_SUITE_P(Files, ParameterEdge, ::testing::ValuesIn(edgeCases()),
                         [](const ::testing::TestParamInfo<EdgeCase>& row) {
                             return row.param.name;
                         });

} // namespace
} // namespace sonmira::setup
