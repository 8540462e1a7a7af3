// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/ResultsFile.h"

#include "run/ResultsFormat.h"

#include <utility>

namespace sonmira::run {

namespace {

// `name` is copied into AppendFile rather than moved, so it is still there to name the file in
// ResultsOpenError.
AppendFile openResults(std::string name) {
    try {
        return AppendFile(name);
    } catch (const AppendFile::Failure& failure) {
        throw ResultsOpenError(std::move(name), failure.what());
    }
}

} // namespace

ResultsFile::ResultsFile(std::string name) : m_file(openResults(std::move(name))) {}

void ResultsFile::writeHeader(const std::string& subject) {
    append(results::headerBlock(subject), "header");
}

void ResultsFile::writeRecord(std::int32_t num, std::int32_t pair, std::int32_t order,
                              const std::string& stim1, const std::string& stim2,
                              std::int32_t response) {
    append(results::recordLine({num, pair, order, stim1, stim2, response}), "record");
}

// The file's name is still known after close, so even a failing close names the file in the error.
void ResultsFile::close() {
    try {
        m_file.close();
    } catch (const AppendFile::Failure& failure) {
        throw ResultsWriteError(m_file.name(), failure.what());
    }
}

// Every block goes through here, so the system's reason comes out with the file's name and the
// block word, as in "the record was not written".
void ResultsFile::append(const std::string& bytes, const char* block) {
    try {
        m_file.append(bytes, block);
    } catch (const AppendFile::Failure& failure) {
        throw ResultsWriteError(m_file.name(), failure.what());
    }
}

} // namespace sonmira::run
