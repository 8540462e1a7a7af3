// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "errors/FileError.h"
#include "run/AppendFile.h"

#include <string>

namespace sonmira::run {

// The log cannot be opened or created: Cannot open the timing log "NAME": REASON
class TimingLogOpenError : public errors::FileError {
public:
    TimingLogOpenError(std::string file, std::string reason)
        : FileError("Cannot open the timing log", std::move(file), std::move(reason)) {}
};

// A row or the close did not reach the log: Cannot write to the timing log "NAME": REASON
class TimingLogWriteError : public errors::FileError {
public:
    TimingLogWriteError(std::string file, std::string reason)
        : FileError("Cannot write to the timing log", std::move(file), std::move(reason)) {}
};

// The timing log, open for one run. It is appended to like the results file and never
// truncated: each row is one write() followed by fdatasync(), cut off again when it fails.
// A log that is empty when a row is written gets the header line in the same write. Blocks
// like the results file; not thread-safe.
class TimingLog {
public:
    // Opens name (as written, relative to the working directory), creating it when missing.
    // Throws TimingLogOpenError.
    explicit TimingLog(std::string name);

    const std::string& name() const { return m_file.name(); }
    // One row as timing::rowLine() gives it. Throws TimingLogWriteError, also after close().
    void writeRow(const std::string& line);
    // Throws TimingLogWriteError; does nothing when already closed.
    void close();

private:
    AppendFile m_file;
};

} // namespace sonmira::run
