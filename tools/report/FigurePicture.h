// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/report/FigureModel.h"
#include "tools/report/FigureSize.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstddef>
#include <string>
#include <vector>

// The report's figures placed on a page of a chosen size and painted with Qt's painter into a
// PDF (fonts embedded, text searchable), an SVG (text kept as text) or a PNG. Qt's own painter
// rather than a plotting library: the figure's strips of pairs, labels of every pair and
// dodged subjects need their own layout anyway, and the painter writes all three formats.
namespace sonmira::report {

enum class PictureFormat { Svg, Png, Pdf };

// The format a plot file's name asks for: .png and .pdf in any case, SVG for any other name.
PictureFormat pictureFormatOf(const std::string& path);

enum class TextRole { Title, Caption, PairLabel, Tick, AxisTitle, Group, Legend, Note, Empty };

struct DrawnText {
    TextRole role = TextRole::Note;
    std::size_t panel = 0;
    QString text;
    QFont font;
    QPointF at;            // the baseline's start
    bool vertical = false; // read upwards
    QColor colour;
    QRectF box; // the room the text takes on the page
};

enum class MarkShape { Circle, Square, TriangleUp, Diamond, TriangleDown, Hexagon };

struct DrawnMark {
    std::size_t panel = 0;
    std::size_t slot = 0;
    int series = -1; // the subject, -1 for the mean or a series alone
    double value = 0;
    QPointF centre;
    double radius = 0;
    MarkShape shape = MarkShape::Circle;
    QColor colour;
    bool filled = false;
    bool legend = false; // a key entry, not a value
};

struct DrawnLine {
    QPointF from;
    QPointF to;
    QColor colour;
    double width = 1;
    bool dashed = false;
};

// A data area: values from `low` at its bottom edge to `high` at its top.
struct DataArea {
    std::size_t panel = 0;
    QRectF rect;
    double low = 0;
    double high = 1;
};

// Everything the page holds, in points from its top left.
struct Drawing {
    QSizeF size;
    std::vector<DataArea> areas;
    std::vector<DrawnText> texts;
    std::vector<DrawnMark> marks;
    std::vector<DrawnLine> lines;
    std::vector<QRectF> frames;
};

// The panels in order: the study's, the response times', the runs'; `Drawing::areas` and the
// items' `panel` count in this order.
std::vector<const FigurePanel*> figurePanels(const FigureModel& model);

// Lays the figure out for `size`. Runs a Qt application on the offscreen platform when there is
// none, for the fonts.
Drawing drawFigure(const FigureModel& model, FigureSize size);

// Writes the figure to `path` in the format its name asks for. Throws ResultsFileError naming
// the file when it cannot be written.
void saveFigure(const std::string& path, const FigureModel& model, FigureSize size);

} // namespace sonmira::report
