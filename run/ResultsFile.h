// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "errors/FileError.h"
#include "run/AppendFile.h"

#include <cstdint>
#include <string>

namespace sonmira::run {

// Any failure of the results file; the message names the file and the system's reason.
class ResultsError : public errors::FileError {
protected:
    using FileError::FileError;
};

// The file cannot be opened or created: Cannot open the results file "NAME": REASON
class ResultsOpenError : public ResultsError {
public:
    ResultsOpenError(std::string file, std::string reason)
        : ResultsError("Cannot open the results file", std::move(file), std::move(reason)) {}
};

// A header, record or close did not reach the file: Cannot write to the results file ...
class ResultsWriteError : public ResultsError {
public:
    ResultsWriteError(std::string file, std::string reason)
        : ResultsError("Cannot write to the results file", std::move(file), std::move(reason)) {}
};

// The results file of one run, open from the constructor to close() or destruction.
//
// Every write goes to the current end of the file, also after another program appended to it,
// and nothing of the existing content is changed: a file whose last line has no line end gets
// the next header glued to that line. Each header block and each record is one write() followed
// by fdatasync(), so when a call returns its bytes are on disk and a crash loses nothing written
// before; all calls block until then. A block that fails is cut off again, so that the file
// holds whole blocks only, and the error says "the record was not written" (or "the header").
// None is thread-safe.
class ResultsFile {
public:
    // Opens name (as typed, relative to the working directory) for appending, creating it when
    // missing. Throws ResultsOpenError.
    explicit ResultsFile(std::string name);

    const std::string& name() const { return m_file.name(); }

    // The three header lines of a run. Throws ResultsWriteError, also after close().
    void writeHeader(const std::string& subject);
    // One trial: six TAB-separated fields, names written as they are. Throws ResultsWriteError,
    // also after close().
    void writeRecord(std::int32_t num, std::int32_t pair, std::int32_t order,
                     const std::string& stim1, const std::string& stim2, std::int32_t response);
    // Throws ResultsWriteError; does nothing when already closed.
    void close();

private:
    void append(const std::string& bytes, const char* block);

    AppendFile m_file;
};

} // namespace sonmira::run
