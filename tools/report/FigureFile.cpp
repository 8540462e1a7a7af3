// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/report/FigurePicture.h"
#include "tools/report/OffscreenGui.h"
#include "tools/report/ResultsReader.h"

#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSvgGenerator>

#include <cmath>

namespace sonmira::report {
namespace {

// Every failure here throws ResultsFileError with the path and Qt's reason, so callers never go on
// after it.
[[noreturn]] void cannotWrite(const std::string& path, const QString& reason) {
    throw ResultsFileError("cannot write plot \"" + path + "\": " + reason.toStdString());
}

// Polygon corners go clockwise from the angle `turn`, measured from straight up with y pointing
// down. With turn 0 a triangle's first corner is at centre plus (0, -1.2r), directly above. The
// square's half side of 0.9r and the scales of 1.2 and 1.05 size each shape against the circle.
QPainterPath shapeOf(const DrawnMark& mark) {
    const QPointF c = mark.centre;
    const double r = mark.radius;
    QPainterPath path;
    const auto polygon = [&](int corners, double turn, double scale) {
        QPolygonF points;
        for (int i = 0; i < corners; ++i) {
            const double angle = turn + 2 * M_PI * i / corners;
            points << c + QPointF(std::sin(angle), -std::cos(angle)) * r * scale;
        }
        path.addPolygon(points);
        path.closeSubpath();
    };
    switch (mark.shape) {
    case MarkShape::Circle:
        path.addEllipse(c, r, r);
        break;
    case MarkShape::Square:
        path.addRect(QRectF(c.x() - 0.9 * r, c.y() - 0.9 * r, 1.8 * r, 1.8 * r));
        break;
    case MarkShape::TriangleUp:
        polygon(3, 0, 1.2);
        break;
    case MarkShape::Diamond:
        polygon(4, 0, 1.2);
        break;
    case MarkShape::TriangleDown:
        polygon(3, M_PI, 1.2);
        break;
    case MarkShape::Hexagon:
        // Starting at 30 degrees puts an edge, not a corner, at the top.
        polygon(6, M_PI / 6, 1.05);
        break;
    }
    return path;
}

// The layers are painted in order, lines, frames, marks and then texts, so each one lies over
// those before it. The white fill covers the whole page first.
void paint(QPainter& painter, const Drawing& drawing) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(QRectF(QPointF(0, 0), drawing.size), Qt::white);
    for (const DrawnLine& line : drawing.lines) {
        QPen pen(line.colour, line.width);
        pen.setCapStyle(Qt::FlatCap);
        if (line.dashed) {
            pen.setDashPattern({4, 3});
        }
        painter.setPen(pen);
        painter.drawLine(line.from, line.to);
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0x44, 0x44, 0x44), 0.6));
    for (const QRectF& frame : drawing.frames) {
        painter.drawRect(frame);
    }
    for (const DrawnMark& mark : drawing.marks) {
        // The outline grows with the mark's radius, with a floor of 0.5. Open marks are filled
        // white so that lines behind them are hidden.
        painter.setPen(QPen(mark.colour, std::max(0.5, mark.radius * 0.4)));
        painter.setBrush(mark.filled ? QBrush(mark.colour) : QBrush(Qt::white));
        painter.drawPath(shapeOf(mark));
    }
    for (const DrawnText& text : drawing.texts) {
        painter.setFont(text.font);
        painter.setPen(text.colour);
        // Turning -90 degrees about the anchor makes the text read upward; save and restore keep
        // the rotation away from later texts.
        if (text.vertical) {
            painter.save();
            painter.translate(text.at);
            painter.rotate(-90);
            painter.drawText(QPointF(0, 0), text.text);
            painter.restore();
        } else {
            painter.drawText(text.at, text.text);
        }
    }
}

// At 72 per inch one painter unit is one point of the layout. For example, 360 points becomes 127
// mm.
void writePdf(QFile& file, const std::string& path, const Drawing& drawing, const QString& title) {
    QPdfWriter writer(&file);
    writer.setResolution(72);
    // In millimetres: a size in points would be rounded to whole points.
    writer.setPageSize(QPageSize(drawing.size * 25.4 / 72, QPageSize::Millimeter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setCreator("sonmira-report");
    writer.setTitle(title);
    QPainter painter;
    if (!painter.begin(&writer)) {
        cannotWrite(path, file.errorString());
    }
    paint(painter, drawing);
    painter.end();
}

void writeSvg(QFile& file, const std::string& path, const Drawing& drawing, const QString& title) {
    QSvgGenerator generator;
    generator.setOutputDevice(&file);
    generator.setResolution(72);
    // The size is rounded to whole units, but the view box keeps the exact layout size.
    generator.setSize(drawing.size.toSize());
    generator.setViewBox(QRectF(QPointF(0, 0), drawing.size));
    generator.setTitle(title);
    generator.setDescription("sonmira-report");
    QPainter painter;
    if (!painter.begin(&generator)) {
        cannotWrite(path, file.errorString());
    }
    paint(painter, drawing);
    painter.end();
}

// The pixel size is the layout size times dpi / 72. At 300 dpi, 360 points becomes 1500 pixels.
void writePng(QFile& file, const std::string& path, const Drawing& drawing, double dpi) {
    const double scale = dpi / 72;
    QImage image(static_cast<int>(std::lround(drawing.size.width() * scale)),
                 static_cast<int>(std::lround(drawing.size.height() * scale)),
                 QImage::Format_RGB32);
    // Painted at 72 per inch, so that a point of the layout is a unit of the painter; the file
    // then says its true resolution.
    image.setDotsPerMeterX(pointDevice().logicalDpiX() * 10000 / 254);
    image.setDotsPerMeterY(pointDevice().logicalDpiY() * 10000 / 254);
    image.fill(Qt::white);
    {
        // The painter lives in its own block so that it ends before the image is saved.
        QPainter painter(&image);
        painter.scale(scale, scale);
        paint(painter, drawing);
    }
    // At 300 dpi this is 300 / 0.0254, about 11811 dots per metre.
    const int dotsPerMetre = static_cast<int>(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    if (!image.save(&file, "PNG")) {
        cannotWrite(path, file.errorString());
    }
}

} // namespace

// The file is opened once with truncation and the format follows the path. Each writer paints the
// same Drawing, and the title lists the input files.
void saveFigure(const std::string& path, const FigureModel& model, FigureSize size) {
    const Drawing drawing = drawFigure(model, size);
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        cannotWrite(path, file.errorString());
    }
    const QString title = QString::fromStdString(model.files);
    switch (pictureFormatOf(path)) {
    case PictureFormat::Pdf:
        writePdf(file, path, drawing, title);
        break;
    case PictureFormat::Svg:
        writeSvg(file, path, drawing, title);
        break;
    case PictureFormat::Png:
        writePng(file, path, drawing, figureSizeSpec(size).pngDpi);
        break;
    }
    // Errors from the final flush only show after closing, so the check comes after close.
    file.close();
    if (file.error() != QFileDevice::NoError) {
        cannotWrite(path, file.errorString());
    }
}

} // namespace sonmira::report
