// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/TimingLogNames.h"

#include <filesystem>
#include <sys/stat.h>

namespace sonmira::setup {
namespace {

// Passed as `breaks`, this makes the message end "which would break the rows of the timing log".
constexpr std::string_view kLogRows = "the rows of the timing log";

// When both files exist, device and inode decide, which also catches two spellings of one file or
// hard links. Otherwise both names are resolved with weakly_canonical, so a name not made yet
// resolves through its existing parent. A failed resolution gives an empty path, which never
// matches.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    std::error_code ignored;
    const std::filesystem::path resolvedA = std::filesystem::weakly_canonical(a, ignored);
    const std::filesystem::path resolvedB = std::filesystem::weakly_canonical(b, ignored);
    return !resolvedA.empty() && resolvedA == resolvedB;
}

std::string quoted(const std::string& name) {
    return "\"" + name + "\"";
}

} // namespace

std::vector<UnsafeName> unsafeLoggedNames(const LoggedNames& names) {
    std::vector<UnsafeName> unsafe;
    // This fixed order is the order of the returned entries.
    const std::pair<const char*, const std::string*> fields[] = {
        {"the parameter file's path", &names.parameterFile},
        {"the results file's name", &names.resultsFile},
        {"the output's name", &names.device}};
    for (const auto& [field, name] : fields)
        if (const std::optional<char> c = recordBreakingCharacter(*name))
            unsafe.push_back({field, *c, kLogRows});
    return unsafe;
}

std::optional<std::string> logFileClash(const std::string& log, const std::string& resultsFile,
                                        const std::string& parameterFile) {
    const std::string what = "the timing log " + quoted(log) + " (file= under [Log]) is ";
    // The results file is checked first, so a log that clashes with both names only the results
    // file. An empty name is never compared.
    if (!resultsFile.empty() && sameFile(log, resultsFile))
        return what + "the same file as the results file " + quoted(resultsFile) +
               ": its rows would be written between the records. Give the log a name of its own.";
    if (!parameterFile.empty() && sameFile(log, parameterFile))
        return what + "the same file as the parameter file " + quoted(parameterFile) +
               ", which is never written. Give the log a name of its own.";
    return std::nullopt;
}

} // namespace sonmira::setup
