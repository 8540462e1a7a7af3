// SPDX-License-Identifier: GPL-3.0-or-later
// Time from an answer to its record on disk: one ResultsFile::writeRecord (write + fdatasync).
// Usage: bench-results [FOLDER]; the temporary results file goes to FOLDER, by default the
// system's temporary folder. The figures only mean "disk" when FOLDER is not on tmpfs.

#include "bench/support/Statistics.h"
#include "run/ResultsFile.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <sys/vfs.h>
#include <vector>

namespace {

// Number of records written and timed; the vector of timings is reserved for exactly this many, so
// push_back never reallocates inside the loop.
constexpr int kRecords = 1000;

// Names the file system that holds folder, so the printed line shows whether the figures are disk
// or memory; a failing statfs gives a placeholder name instead of an error, and an unlisted type
// prints its number.
std::string fileSystemName(const std::filesystem::path& folder) {
    struct statfs info {};
    if (::statfs(folder.c_str(), &info) != 0) {
        return "unknown file system";
    }
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53:
        return "ext2/3/4";
    case 0x58465342:
        return "xfs";
    case 0x9123683E:
        return "btrfs";
    case 0x01021994:
        return "tmpfs, memory only";
    case 0x794C7630:
        return "overlayfs";
    default:
        return "file system type " + std::to_string(info.f_type);
    }
}

// Converts a steady_clock duration to fractional milliseconds, so 1,500,000 ns becomes 1.5.
double milliseconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

} // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    try {
        const fs::path base = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
        std::string pattern = (base / "sonmira-bench-XXXXXX").string();
        // mkdtemp creates the folder and rewrites the trailing XXXXXX in place with a unique
        // suffix, which is why it gets the string's writable buffer and why pattern afterwards
        // holds the real path.
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror(pattern.c_str());
            return 1;
        }
        const fs::path folder = pattern;
        const fs::path name = folder / "results.dat";

        std::vector<double> ms;
        ms.reserve(kRecords);
        {
            // The inner block ends the file object before remove_all deletes its folder.
            sonmira::run::ResultsFile file(name.string());
            file.writeHeader("bench");
            for (int num = 0; num < kRecords; ++num) {
                // The clock runs only around writeRecord, so the header, opening and close are not
                // in the figures.
                const auto answered = std::chrono::steady_clock::now();
                // The arguments cycle with num: for num 41 they are 1, 1 and 41 % 3 - 1 = 1,
                // staying in 0..39, 0..1 and -1..1.
                file.writeRecord(num, num % 40, num % 2, "stimuli/pair-a.wav", "stimuli/pair-b.wav",
                                 num % 3 - 1);
                ms.push_back(milliseconds(std::chrono::steady_clock::now() - answered));
            }
            file.close();
        }
        // The folder is gone before printing, so the printed name is a path that no longer exists.
        fs::remove_all(folder);

        std::printf("results record, answer to disk (write + fdatasync), %d records in %s (%s): "
                    "median %.3f ms, max %.3f ms\n",
                    kRecords, name.c_str(), fileSystemName(base).c_str(),
                    sonmira::bench::median(ms), sonmira::bench::quantile(ms, 1.0));
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench-results: %s\n", error.what());
        return 1;
    }
}
