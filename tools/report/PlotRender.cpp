// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/report/PlotRender.h"

#include "tools/report/ResultsReader.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgRenderer>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <string>

namespace sonmira::report {
namespace {

// A PNG is drawn at twice the SVG's default size in each direction.
constexpr int kPngScale = 2;

// Each byte is cast to unsigned char before std::tolower, which is undefined for negative values
// other than EOF.
bool endsWithNoCase(const std::string& text, std::string_view ending) {
    return text.size() >= ending.size() &&
           std::equal(ending.begin(), ending.end(), text.end() - static_cast<long>(ending.size()),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

// Text needs a Qt application for its fonts; a command-line tool has none of its own. Qt takes
// the options it reads out of the argument list, so every application gets a fresh one.
class OffscreenApplication {
public:
    // An existing application is left as it is; one is made only when the process has none.
    OffscreenApplication() {
        if (QGuiApplication::instance() == nullptr) {
            m_application = std::make_unique<QGuiApplication>(m_argc, m_argv.data());
        }
    }

private:
    std::string m_name = "sonmira-report";
    std::string m_option = "-platform";
    std::string m_platform = "offscreen";
    // The count covers the three strings, and argv ends with a null pointer. QGuiApplication keeps
    // references to argc and argv, so they live here. m_application, declared last, is destroyed
    // first, before the strings it points into.
    int m_argc = 3;
    std::array<char*, 4> m_argv{m_name.data(), m_option.data(), m_platform.data(), nullptr};
    std::unique_ptr<QGuiApplication> m_application;
};

[[noreturn]] void cannotWrite(const std::string& path, const QString& reason) {
    throw ResultsFileError("cannot write plot \"" + path + "\": " + reason.toStdString());
}

void writePng(QFile& file, const std::string& path, QSvgRenderer& renderer) {
    // Format_RGB32 has no transparency, so the image is filled white before the picture is drawn
    // over it.
    QImage image(renderer.defaultSize() * kPngScale, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        renderer.render(&painter);
    }
    if (!image.save(&file, "PNG")) {
        cannotWrite(path, file.errorString());
    }
}

void writePdf(QFile& file, const std::string& path, QSvgRenderer& renderer) {
    QPdfWriter writer(&file);
    // At 72 dots per inch a device unit is a point, matching the page size taken in points. With
    // no margins, the picture fills the whole page rectangle.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QSizeF(renderer.defaultSize()), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setCreator("sonmira-report");
    QPainter painter;
    if (!painter.begin(&writer)) {
        cannotWrite(path, file.errorString());
    }
    renderer.render(&painter, QRectF(0, 0, writer.width(), writer.height()));
    painter.end();
}

} // namespace

PictureFormat pictureFormatOf(const std::string& path) {
    return endsWithNoCase(path, ".png")   ? PictureFormat::Png
           : endsWithNoCase(path, ".pdf") ? PictureFormat::Pdf
                                          : PictureFormat::Svg;
}

void renderSvgPicture(const std::string& path, std::string_view svg, PictureFormat format) {
    // If this call made the application, it lasts only until the function returns or throws.
    const OffscreenApplication application;
    QSvgRenderer renderer(QByteArray(svg.data(), static_cast<qsizetype>(svg.size())));
    if (!renderer.isValid()) {
        cannotWrite(path, "the picture could not be rendered");
    }
    // The file is opened only after the SVG has parsed, so an invalid picture leaves any existing
    // file untouched.
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        cannotWrite(path, file.errorString());
    }
    if (format == PictureFormat::Png) {
        writePng(file, path, renderer);
    } else {
        writePdf(file, path, renderer);
    }
    // Closing flushes the file, so the error check after it also catches a failing last write.
    file.close();
    if (file.error() != QFileDevice::NoError) {
        cannotWrite(path, file.errorString());
    }
}

} // namespace sonmira::report
