// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/check/PictureCheck.h"

#include <QImage>
#include <QImageReader>
#include <QString>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace sonmira::check {

std::optional<std::string> pictureProblem(const std::string& path) {
    // Settled before the reader opens the file: it would wait for ever on a FIFO, and says
    // "File not found" of a folder or an unreadable file alike.
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) {
        return "not found";
    }
    if (!std::filesystem::is_regular_file(status)) {
        return "not a regular file";
    }
    if (!std::ifstream(path, std::ios::binary)) {
        return std::string("cannot be read: ") + std::strerror(errno);
    }
    QImageReader reader(QString::fromLocal8Bit(path));
    if (reader.read().isNull()) {
        return reader.errorString().toLocal8Bit().toStdString();
    }
    return std::nullopt;
}

} // namespace sonmira::check
