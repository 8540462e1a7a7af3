// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/TimingLog.h"

#include "run/TimingLogFormat.h"

#include <utility>

namespace sonmira::run {

namespace {

AppendFile openLog(std::string name) {
    try {
        // AppendFile's failure is turned into TimingLogOpenError naming the file, so callers need
        // catch only the log's own error.
        return AppendFile(name);
    } catch (const AppendFile::Failure& failure) {
        throw TimingLogOpenError(std::move(name), failure.what());
    }
}

} // namespace

TimingLog::TimingLog(std::string name) : m_file(openLog(std::move(name))) {}

void TimingLog::writeRow(const std::string& line) {
    try {
        // Emptiness is asked on every write, so only the first row of an empty file carries the
        // header; a log that already holds rows gets no second header.
        m_file.append(m_file.empty() ? timing::headerLine() + line : line, "row");
    } catch (const AppendFile::Failure& failure) {
        throw TimingLogWriteError(m_file.name(), failure.what());
    }
}

void TimingLog::close() {
    try {
        // A failed close is reported as a write error, since buffered rows may not have reached
        // the log.
        m_file.close();
    } catch (const AppendFile::Failure& failure) {
        throw TimingLogWriteError(m_file.name(), failure.what());
    }
}

} // namespace sonmira::run
