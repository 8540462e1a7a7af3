// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sonmira::pairs {

// `sound` as the parameter file names it: relative to `folder` when it lies below it (the
// program reads names relative to the parameter file's folder), otherwise absolute. Relative
// sounds are taken against `workingFolder`.
std::string writtenName(const std::filesystem::path& sound, const std::filesystem::path& folder,
                        const std::filesystem::path& workingFolder);

// Why the program could not read `name` back from a pair value, or nothing. A first name may
// hold no comma, since the value is split at its first comma.
std::optional<std::string> nameProblem(std::string_view name, bool usedFirst);

// Why the program would read the value "stim1,stim2" as something else, or nothing.
std::optional<std::string> pairValueProblem(std::string_view stim1, std::string_view stim2);

} // namespace sonmira::pairs
