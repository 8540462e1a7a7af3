// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/report/FigurePicture.h"

#include "tools/report/OffscreenGui.h"

#include <QFontMetricsF>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>

namespace sonmira::report {
namespace {

// The space, in points, around the figure and between its panels and rows.
constexpr double kMargin = 6;
// Liberation Sans has Arial's widths and no ligatures, so that a PDF's text reads back as typed.
constexpr const char* kFontFamily = "Liberation Sans";

// Okabe and Ito's colours that read on white (their yellow does not), each subject also with a
// shape of its own.
constexpr std::array<QRgb, 6> kPalette{0xE69F00, 0x56B4E9, 0x009E73, 0x0072B2, 0xD55E00, 0xCC79A7};
// Subject s takes colour s % 6 and shape (s + s / 6) % 6. Subject 6 therefore repeats colour 0 but
// takes shape 1, and subject 7 takes colour 1 with shape 2.
constexpr std::array<MarkShape, 6> kShapes{MarkShape::Circle,       MarkShape::Square,
                                           MarkShape::TriangleUp,   MarkShape::Diamond,
                                           MarkShape::TriangleDown, MarkShape::Hexagon};
const QColor kMean(Qt::black);

QFont fontOf(double points, bool bold = false) {
    QFont font(kFontFamily);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// Text measured in points, as the PDF, the SVG and the scaled PNG draw it.
QFontMetricsF metricsOf(const QFont& font) {
    return QFontMetricsF(font, &pointDevice());
}

// Passing the size explicitly converts exactly the string's bytes without searching for a
// terminator.
QString qText(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// `text` broken at spaces into lines no wider than `width`.
QStringList wrapped(const QString& text, const QFont& font, double width) {
    // The first word of a line is always taken, so a word wider than `width` stands alone on an
    // overlong line. Empty or all-space text gives no lines.
    const QFontMetricsF metrics = metricsOf(font);
    QStringList lines;
    QString line;
    for (const QString& word : text.split(' ', Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + ' ' + word;
        if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = longer;
        }
    }
    if (!line.isEmpty()) {
        lines.push_back(line);
    }
    return lines;
}

// Where the slots of a panel's axis sit: the same pairs, an empty position, the different
// pairs, cut into strips of equal width drawn one below the other.
struct Strips {
    // The number of strips, the axis positions each strip holds, and the pair labels' font size in
    // points.
    std::size_t count = 1;
    std::size_t perStrip = 1;
    double labelPoints = 0;

    // The position along the axis of the slot: the empty one between the groups counts.
    static std::size_t position(const FigurePanel& panel, std::size_t slot) {
        // The same pairs come first, so every slot whose group differs from slot 0's is shifted by
        // one. Same, same, different, different gives positions 0, 1, 3, 4.
        const bool gap = slot > 0 && panel.axis[slot].same != panel.axis[0].same;
        return slot + (gap ? 1 : 0);
    }
    static std::size_t positions(const FigurePanel& panel) {
        // An empty axis counts as one position, so the callers never divide by zero. The example
        // axis above has 5 positions.
        if (panel.axis.empty()) {
            return 1;
        }
        return position(panel, panel.axis.size() - 1) + 1;
    }
};

// The height the pair labels need across their line: the font's ascent and descent with a
// little air, per point of font size.
double labelPitchPerPoint() {
    // Measured at 10 pt and divided by 10, so it scales to any label size.
    const QFontMetricsF metrics = metricsOf(fontOf(10));
    return (metrics.ascent() + metrics.descent()) * 1.08 / 10;
}

// The labels stand upright, so their widest advance is the height the label band needs.
double longestLabel(const FigurePanel& panel, double points) {
    const QFontMetricsF metrics = metricsOf(fontOf(points));
    double longest = 0;
    for (const FigureSlot& slot : panel.axis) {
        longest = std::max(longest, metrics.horizontalAdvance(qText(slot.label)));
    }
    return longest;
}

// Lays one panel into the shared Drawing by appending texts, lines, marks, areas and frames, each
// tagged with m_index. The laying out happens only through layOut; the height queries measure
// without placing anything.
class PanelLayout {
public:
    PanelLayout(Drawing& drawing, const FigureSizeSpec& measure, std::size_t index,
                const FigurePanel& panel)
        : m_drawing(drawing), m_measure(measure), m_index(index), m_panel(panel) {}

    // Lays the panel out from `top` in the `width` from `left`, its data `header` points or
    // more below the top; with `height` above 0 it fits in that height where it can, leaving
    // `footer` points or more at the bottom. Returns the bottom.
    double layOut(double left, double top, double width, double height, double header = 0,
                  double footer = 0) {
        m_left = left;
        m_width = width;
        double y = top;
        y = addLines(TextRole::Title, qText(m_panel.title), fontOf(m_measure.title, true), y);
        y = addLines(TextRole::Caption, qText(m_panel.caption), fontOf(m_measure.text), y);
        // With a shared `header`, side-by-side panels start their data areas at the same height
        // even when their titles wrap differently.
        y = std::max(y + m_measure.text * 0.6, top + header);
        const QFontMetricsF ticks = metricsOf(fontOf(m_measure.text));
        double tickWidth = 0;
        // Half a step of slack keeps the top tick from being lost to rounding in the summed
        // values, so 0 to 1 by 0.25 gives five ticks.
        for (double value = m_panel.low; value <= m_panel.high + m_panel.step / 2;
             value += m_panel.step) {
            tickWidth = std::max(tickWidth, ticks.horizontalAdvance(tickText(value)));
        }
        // The data area starts after room for the upright y title (1.3 line heights) and the
        // widest tick number.
        m_plotLeft = left + ticks.height() * 1.3 + tickWidth + 4;
        m_plotWidth = left + width - m_plotLeft - 4;
        // room is the height left for the strips after the header and the footer. A room of 0
        // means the height is free, and the strips take their natural heights.
        const double room =
            height > 0 ? top + height - y - std::max(footer, footerHeight(width)) : 0;
        const double stripsBottom = layOutStrips(y, room);
        return addFooter(stripsBottom);
    }

    // The title's and the caption's height in `width`.
    double headerHeight(double width) const {
        // Repeats layOut's title and caption pass without placing anything, so that drawFigure can
        // align two panels.
        const QFont title = fontOf(m_measure.title, true);
        const QFont caption = fontOf(m_measure.text);
        return static_cast<double>(wrapped(qText(m_panel.title), title, width).size()) *
                   metricsOf(title).lineSpacing() +
               static_cast<double>(wrapped(qText(m_panel.caption), caption, width).size()) *
                   metricsOf(caption).lineSpacing() +
               m_measure.text * 0.6;
    }

    // The x title's, the legend's and the notes' height in `width`, measured without placing
    // them.
    double footerHeight(double width) const {
        // Lays the footer out into a throwaway Drawing from y 0, so its bottom is its height. The
        // width is set so that the wrapping matches the real pass.
        Drawing scratch;
        PanelLayout probe(scratch, m_measure, m_index, m_panel);
        probe.m_width = width;
        probe.m_plotWidth = width;
        return probe.addFooter(0);
    }

private:
    QString tickText(double value) const {
        // Values within 1e-9 of zero print as 0, so a sum that drifted to a tiny negative number
        // still reads "0.00".
        return QString::number(std::abs(value) < 1e-9 ? 0.0 : value, 'f', m_panel.tickDecimals);
    }

    DrawnText& addText(TextRole role, const QString& text, const QFont& font, QPointF at,
                       bool vertical = false, QColor colour = Qt::black) {
        // The box spans from ascent above the baseline to descent below it. Upright text extends
        // upward from `at` by its advance. The returned reference is valid only until the next
        // text is added.
        const QFontMetricsF metrics = metricsOf(font);
        const double advance = metrics.horizontalAdvance(text);
        const QRectF box = vertical ? QRectF(at.x() - metrics.ascent(), at.y() - advance,
                                             metrics.ascent() + metrics.descent(), advance)
                                    : QRectF(at.x(), at.y() - metrics.ascent(), advance,
                                             metrics.ascent() + metrics.descent());
        m_drawing.texts.push_back({role, m_index, text, font, at, vertical, colour, box});
        return m_drawing.texts.back();
    }

    // Lines from the panel's left edge, or centred under the data area.
    double addLines(TextRole role, const QString& text, const QFont& font, double y,
                    bool centred = false) {
        const QFontMetricsF metrics = metricsOf(font);
        // Centred lines are clamped to the panel's left edge, so a line wider than the data area
        // does not start left of the panel.
        for (const QString& line : wrapped(text, font, m_width)) {
            const double x =
                centred ? std::max(m_left,
                                   m_plotLeft + (m_plotWidth - metrics.horizontalAdvance(line)) / 2)
                        : m_left;
            addText(role, line, font, {x, y + metrics.ascent()});
            y += metrics.lineSpacing();
        }
        return y;
    }

    // The strips' number and label size: the labels at their size where the strips fit,
    // otherwise as large as the room allows and never below the smallest size.
    Strips chooseStrips(double room) const {
        // Tries 1, 2, … strips and keeps the first one that fits with full-size labels. Otherwise
        // it keeps the fitting one with the largest labels.
        const std::size_t positions = Strips::positions(m_panel);
        const double pitch = labelPitchPerPoint();
        std::optional<Strips> best;
        for (std::size_t count = 1; count <= positions; ++count) {
            // Ceiling division: 11 positions in 3 strips gives 4 per strip.
            const std::size_t perStrip = (positions + count - 1) / count;
            // Skips counts that the per-strip width would not fill. For 5 positions, 4 strips give
            // 2 per strip, which needs only 3 strips.
            if (count > 1 && (positions + perStrip - 1) / perStrip < count) {
                continue;
            }
            const double slot = m_plotWidth / static_cast<double>(perStrip);
            // An upright label needs pitch × points of width, so the slot's width limits the size,
            // capped at the normal small size.
            const double points = std::min(m_measure.small, slot / pitch);
            if (points < m_measure.smallest) {
                continue;
            }
            const Strips strips{count, perStrip, points};
            // With a fixed room, each strip gets its share minus its label band. Without one, each
            // strip gets its natural height.
            const double data = room > 0 ? room / static_cast<double>(count) - bandHeight(points)
                                         : dataHeightOf(count);
            const bool fits = data >= m_measure.fewestData;
            if (fits && points >= m_measure.small) {
                return strips;
            }
            if (fits && (!best || points > best->labelPoints)) {
                best = strips;
            }
            // Once something fits, a larger count that does not fit only has less room per strip,
            // so the search stops.
            if (!fits && best) {
                break;
            }
        }
        if (best) {
            return *best;
        }
        // When nothing fits, the labels take the smallest size and as many positions per strip as
        // that size allows. A width of 400 with size 6 and pitch 1.2 gives 55 per strip.
        const std::size_t perStrip = std::max<std::size_t>(
            1, static_cast<std::size_t>(m_plotWidth / (m_measure.smallest * pitch)));
        return {(positions + perStrip - 1) / perStrip, perStrip, m_measure.smallest};
    }

    double dataHeightOf(std::size_t strips) const {
        // A single strip gets the full data height; several strips each get only the fewest.
        return strips == 1 ? m_measure.dataHeight : m_measure.fewestData;
    }

    // The labels' band under a data area with `groupLines` lines for the groups' names.
    double bandHeight(double labelPoints, int groupLines = 2) const {
        const QFontMetricsF group = metricsOf(fontOf(m_measure.small, true));
        // 3 pt of air, the upright labels, 3 pt, the group name lines, and 4 pt at the bottom.
        return 3 + longestLabel(m_panel, labelPoints) + 3 + groupLines * group.lineSpacing() + 4;
    }

    double slotX(const Strips& strips, std::size_t slot) const {
        // The slot's column within its strip, at the column's centre.
        const std::size_t along = Strips::position(m_panel, slot) % strips.perStrip;
        return m_plotLeft + m_plotWidth / static_cast<double>(strips.perStrip) *
                                (static_cast<double>(along) + 0.5);
    }

    // Where a group's name starts in a strip: centred under the group's part of it, kept
    // within the strip; none where the group has no slot in the strip.
    std::optional<double> groupX(const Strips& strips, std::size_t strip, bool same) const {
        std::optional<std::size_t> first;
        std::optional<std::size_t> last;
        for (std::size_t i = 0; i < m_panel.axis.size(); ++i) {
            if (m_panel.axis[i].same == same &&
                Strips::position(m_panel, i) / strips.perStrip == strip) {
                first = first.value_or(i);
                last = i;
            }
        }
        if (!first) {
            return std::nullopt;
        }
        const double advance = groupAdvance(same);
        const double middle = (slotX(strips, *first) + slotX(strips, *last)) / 2;
        // The upper bound is kept at or above the lower one, as std::clamp requires, when a name
        // is wider than the data area.
        return std::clamp(middle - advance / 2, m_plotLeft,
                          std::max(m_plotLeft, m_plotLeft + m_plotWidth - advance));
    }

    double groupAdvance(bool same) const {
        return metricsOf(fontOf(m_measure.small, true))
            .horizontalAdvance(qText(same ? m_panel.sameGroup : m_panel.differentGroup));
    }

    // The different pairs' name goes a line lower where it would run into the same pairs'.
    bool groupsCollide(const Strips& strips, std::size_t strip) const {
        const auto same = groupX(strips, strip, true);
        const auto different = groupX(strips, strip, false);
        // A collision is when the same pairs' name plus 4 pt reaches past the start of the
        // different pairs' name.
        return same && different && *same + groupAdvance(true) + 4 > *different;
    }

    double layOutStrips(double top, double room) {
        const Strips strips = chooseStrips(room);
        bool collide = false;
        for (std::size_t strip = 0; strip < strips.count; ++strip) {
            // A collision in any strip gives every strip a two-line band, so all strips stay the
            // same height.
            collide = collide || groupsCollide(strips, strip);
        }
        const double band =
            m_panel.emptyText.empty() ? bandHeight(strips.labelPoints, collide ? 2 : 1) : 0;
        // The data height never goes below fewestData, even when the room is shorter. The panel
        // can then end below its row, and drawFigure's nextRow moves the next row down.
        const double data = std::max(room > 0 ? room / static_cast<double>(strips.count) - band
                                              : dataHeightOf(strips.count),
                                     m_measure.fewestData);
        const double span = m_panel.high - m_panel.low;
        // 5 % of padding on each side keeps marks at the range's ends inside the frame: 0..1
        // becomes -0.05..1.05.
        const double low = m_panel.low - 0.05 * span;
        const double high = m_panel.high + 0.05 * span;
        // This panel's areas start here among the areas of every panel already drawn.
        const std::size_t firstArea = m_drawing.areas.size();
        for (std::size_t strip = 0; strip < strips.count; ++strip) {
            // Strips are stacked, each one data height plus one band tall.
            const QRectF rect(m_plotLeft, top + static_cast<double>(strip) * (data + band),
                              m_plotWidth, data);
            m_drawing.areas.push_back({m_index, rect, low, high});
            m_drawing.frames.push_back(rect);
            addTicks(rect, low, high);
        }
        const double bottom = top + static_cast<double>(strips.count) * (data + band);
        addYTitle(m_drawing.areas[firstArea].rect.top(), m_drawing.areas.back().rect.bottom());
        // An empty panel gets its text centred in its first area and no marks, labels or group
        // names.
        if (!m_panel.emptyText.empty()) {
            const QRectF& rect = m_drawing.areas[firstArea].rect;
            const QFont font = fontOf(m_measure.text);
            const double advance = metricsOf(font).horizontalAdvance(qText(m_panel.emptyText));
            addText(TextRole::Empty, qText(m_panel.emptyText), font,
                    {rect.center().x() - advance / 2, rect.center().y()});
            return bottom;
        }
        addPairs(strips, firstArea);
        return bottom;
    }

    void addTicks(const QRectF& rect, double low, double high) {
        const QFont font = fontOf(m_measure.text);
        const QFontMetricsF metrics = metricsOf(font);
        // A short area gets every second tick, or fewer, so that their numbers stay apart.
        double step = m_panel.step;
        // Say an area is 60 pt tall over a range of 1.1, with step 0.25 and a font 11 pt high.
        // That gives 13.6 pt per tick, under 16.5, so the step becomes 0.5. The doubling stops
        // once the step reaches the panel's span.
        while (rect.height() * step / (high - low) < 1.5 * metrics.height() &&
               step < m_panel.high - m_panel.low) {
            step *= 2;
        }
        // Ticks run over the panel's own range, not the padded one, so no tick falls in the
        // padding.
        for (double value = m_panel.low; value <= m_panel.high + step / 2; value += step) {
            const double y = rect.bottom() - (value - low) / (high - low) * rect.height();
            // The zero line is drawn darker only when the range goes below zero.
            const QColor grid = std::abs(value) < m_panel.step / 2 && m_panel.low < 0
                                    ? QColor(0x88, 0x88, 0x88)
                                    : QColor(0xdd, 0xdd, 0xdd);
            m_drawing.lines.push_back({{rect.left(), y}, {rect.right(), y}, grid, 0.5, false});
            const QString text = tickText(value);
            addText(TextRole::Tick, text, font,
                    {rect.left() - 3 - metrics.horizontalAdvance(text),
                     y + (metrics.ascent() - metrics.descent()) / 2});
        }
    }

    // The title stands upright at the panel's left edge, centred on all strips together.
    void addYTitle(double top, double bottom) {
        const QFont font = fontOf(m_measure.text);
        const QFontMetricsF metrics = metricsOf(font);
        const QString text = qText(m_panel.yTitle);
        const double advance = metrics.horizontalAdvance(text);
        addText(TextRole::AxisTitle, text, font,
                {m_left + metrics.ascent(), (top + bottom) / 2 + advance / 2}, true);
    }

    void addPairs(const Strips& strips, std::size_t firstArea);
    void addBar(const DataArea& on, double x, const FigureInterval& interval, double cap,
                const std::function<double(const DataArea&, double)>& yOf);
    double addFooter(double top);

    Drawing& m_drawing;
    const FigureSizeSpec& m_measure;
    std::size_t m_index;
    const FigurePanel& m_panel;
    double m_left = 0;
    double m_width = 0;
    double m_plotLeft = 0;
    double m_plotWidth = 0;
};

void PanelLayout::addPairs(const Strips& strips, std::size_t firstArea) {
    const double slot = m_plotWidth / static_cast<double>(strips.perStrip);
    // A fixed height means slides, which get larger marks and thicker lines.
    const bool slide = m_measure.height > 0;
    const std::size_t subjects = m_panel.subjects.size();
    const double largest = slide ? 4.5 : 2.4;
    // Subjects side by side within the slot, so that equal values stay apart.
    const double spacing =
        subjects > 1 ? std::min(slot * 0.8 / static_cast<double>(subjects), 2.6 * largest) : 0;
    const double subjectRadius = std::clamp(spacing * 0.45, 1.1, largest);
    const double meanRadius = std::clamp(slot * 0.22, 1.4, slide ? 5.5 : 3.0);
    // The strip that holds the slot's position.
    const auto area = [&](std::size_t slotIndex) -> const DataArea& {
        return m_drawing.areas[firstArea + Strips::position(m_panel, slotIndex) / strips.perStrip];
    };
    const auto xOf = [&](std::size_t slotIndex) { return slotX(strips, slotIndex); };
    const auto yOf = [&](const DataArea& on, double value) {
        return on.rect.bottom() - (value - on.low) / (on.high - on.low) * on.rect.height();
    };
    const auto addSeries = [&](const FigureSeries& series, int index, double offset) {
        const bool mean = index < 0;
        // The mean comes in as index -1 and takes black and a circle. Subjects take palette
        // positions.
        const auto position = static_cast<std::size_t>(std::max(index, 0));
        const QColor colour = mean ? kMean : QColor(kPalette[position % kPalette.size()]);
        const MarkShape shape =
            mean ? MarkShape::Circle
                 : kShapes[(position + position / kPalette.size()) % kShapes.size()];
        // Lines are drawn only on a continuum, and only between neighbours of one group in one
        // strip that both have values.
        for (std::size_t i = 1; m_panel.joined && i < series.values.size(); ++i) {
            const bool neighbours =
                m_panel.axis[i].same == m_panel.axis[i - 1].same && &area(i) == &area(i - 1);
            if (neighbours && series.values[i] && series.values[i - 1]) {
                m_drawing.lines.push_back(
                    {{xOf(i - 1) + offset, yOf(area(i - 1), *series.values[i - 1])},
                     {xOf(i) + offset, yOf(area(i), *series.values[i])},
                     colour,
                     mean ? (slide ? 2.2 : 1.0) : (slide ? 0.9 : 0.5),
                     false});
            }
        }
        for (std::size_t i = 0; i < series.values.size(); ++i) {
            if (!series.values[i]) {
                continue;
            }
            // intervals is indexed like the mean's values, one entry per slot.
            if (mean && m_panel.intervals[i]) {
                addBar(area(i), xOf(i), *m_panel.intervals[i], meanRadius, yOf);
            }
            m_drawing.marks.push_back({m_index,
                                       i,
                                       index,
                                       *series.values[i],
                                       {xOf(i) + offset, yOf(area(i), *series.values[i])},
                                       mean ? meanRadius : subjectRadius,
                                       shape,
                                       colour,
                                       mean,
                                       false});
        }
    };
    // The subjects are spread symmetrically around the slot's centre.
    for (std::size_t s = 0; s < subjects; ++s) {
        const double offset =
            (static_cast<double>(s) - static_cast<double>(subjects - 1) / 2) * spacing;
        addSeries(m_panel.subjects[s], static_cast<int>(s), offset);
    }
    addSeries(m_panel.mean, -1, 0);

    const QFont labelFont = fontOf(strips.labelPoints);
    const QFontMetricsF labels = metricsOf(labelFont);
    for (std::size_t i = 0; i < m_panel.axis.size(); ++i) {
        const QString text = qText(m_panel.axis[i].label);
        // Upright labels are centred on the slot's x. Each starts its advance below the area, so
        // it ends 3 pt under the data area.
        addText(TextRole::PairLabel, text, labelFont,
                {xOf(i) + (labels.ascent() - labels.descent()) / 2,
                 area(i).rect.bottom() + 3 + labels.horizontalAdvance(text)},
                true);
    }
    // The groups' names under the labels, each under its part of every strip it reaches.
    const QFont groupFont = fontOf(m_measure.small, true);
    const QFontMetricsF group = metricsOf(groupFont);
    const double longest = longestLabel(m_panel, strips.labelPoints);
    // A group's name appears in every strip where that group has slots.
    for (std::size_t strip = 0; strip < strips.count; ++strip) {
        const DataArea& on = m_drawing.areas[firstArea + strip];
        for (const bool same : {true, false}) {
            if (const auto x = groupX(strips, strip, same)) {
                const double lower =
                    !same && groupsCollide(strips, strip) ? group.lineSpacing() : 0;
                addText(TextRole::Group, qText(same ? m_panel.sameGroup : m_panel.differentGroup),
                        groupFont,
                        {*x, on.rect.bottom() + 3 + longest + 3 + group.ascent() + lower});
            }
        }
    }
    const std::size_t sameCount = static_cast<std::size_t>(std::count_if(
        m_panel.axis.begin(), m_panel.axis.end(), [](const FigureSlot& s) { return s.same; }));
    // The gap's position equals the number of same pairs, because those come first. With 4 same
    // pairs and 3 positions per strip, the divider goes in strip 1, column 1.
    if (sameCount > 0 && sameCount < m_panel.axis.size()) {
        const DataArea& on = m_drawing.areas[firstArea + sameCount / strips.perStrip];
        const double x =
            m_plotLeft + slot * (static_cast<double>(sameCount % strips.perStrip) + 0.5);
        m_drawing.lines.push_back({{x, on.rect.top()},
                                   {x, on.rect.bottom()},
                                   QColor(0x99, 0x99, 0x99),
                                   slide ? 1.0 : 0.5,
                                   true});
    }
}

// Proportions are cut to 0..1. Other panels never cut an interval, so their bars always get both
// caps.
void PanelLayout::addBar(const DataArea& on, double x, const FigureInterval& interval, double cap,
                         const std::function<double(const DataArea&, double)>& yOf) {
    const double lowest = m_panel.proportions ? 0.0 : interval.low;
    const double highest = m_panel.proportions ? 1.0 : interval.high;
    const double low = std::max(interval.low, lowest);
    const double high = std::min(interval.high, highest);
    const double width = m_measure.height > 0 ? 1.4 : 0.6;
    m_drawing.lines.push_back({{x, yOf(on, low)}, {x, yOf(on, high)}, kMean, width, false});
    // An end cut at 0 or 1 gets no cap, so that the bar shows it goes on.
    for (const auto& [end, cut] :
         {std::pair{low, interval.low < lowest}, std::pair{high, interval.high > highest}}) {
        if (!cut) {
            m_drawing.lines.push_back(
                {{x - cap, yOf(on, end)}, {x + cap, yOf(on, end)}, kMean, width, false});
        }
    }
}

// The x title is centred under the data area, then the legend entries flow into rows, then the
// notes follow, each below the last.
double PanelLayout::addFooter(double top) {
    double y = top + 2;
    y = addLines(TextRole::AxisTitle, qText(m_panel.xTitle), fontOf(m_measure.text), y, true);
    y += 2;
    const QFont font = fontOf(m_measure.text);
    const QFontMetricsF metrics = metricsOf(font);
    const double radius = metrics.ascent() * 0.3;
    double x = m_left;
    const auto entry = [&](const std::string& label, MarkShape shape, QColor colour, bool mean,
                           bool withBar) {
        const QString text = qText(label);
        const double width = 2 * radius + 3 + metrics.horizontalAdvance(text);
        // An entry that would overrun the width starts a new row, unless it is already the first
        // in its row.
        if (x > m_left && x + width > m_left + m_width) {
            x = m_left;
            y += metrics.lineSpacing();
        }
        const double middle = y + metrics.ascent() / 2;
        if (withBar) {
            m_drawing.lines.push_back({{x + radius, middle - 2 * radius},
                                       {x + radius, middle + 2 * radius},
                                       kMean,
                                       m_measure.height > 0 ? 1.4 : 0.6,
                                       false});
        }
        // Legend marks carry slot 0 and series -1, and the last flag sets them apart from data
        // marks.
        m_drawing.marks.push_back(
            {m_index, 0, -1, 0, {x + radius, middle}, radius, shape, colour, mean, true});
        addText(TextRole::Legend, text, font, {x + 2 * radius + 3, y + metrics.ascent()});
        x += width + metrics.horizontalAdvance("    ");
    };
    // The legend appears only when the panel has marks.
    if (m_panel.emptyText.empty()) {
        for (std::size_t s = 0; s < m_panel.subjects.size(); ++s) {
            entry(m_panel.subjects[s].label, kShapes[(s + s / kPalette.size()) % kShapes.size()],
                  QColor(kPalette[s % kPalette.size()]), false, false);
        }
        // The mean's entry gets a bar only when there are subjects, since intervals need at least
        // two.
        entry(m_panel.mean.label, MarkShape::Circle, kMean, true, !m_panel.subjects.empty());
        y += metrics.lineSpacing();
    }
    for (const std::string& note : m_panel.notes) {
        y = addLines(TextRole::Note, qText(note), fontOf(m_measure.small), y);
    }
    return y;
}

} // namespace

// The extension is matched without regard to case, so "fig.PNG" is a PNG. Any other name gives an
// SVG.
PictureFormat pictureFormatOf(const std::string& path) {
    const QString name = qText(path);
    return name.endsWith(".png", Qt::CaseInsensitive)   ? PictureFormat::Png
           : name.endsWith(".pdf", Qt::CaseInsensitive) ? PictureFormat::Pdf
                                                        : PictureFormat::Svg;
}

// Panels are ordered study, timing, then runs; drawFigure's indices follow this order.
std::vector<const FigurePanel*> figurePanels(const FigureModel& model) {
    std::vector<const FigurePanel*> panels;
    if (model.study) {
        panels.push_back(&*model.study);
    }
    if (model.times) {
        panels.push_back(&*model.times);
    }
    for (const FigurePanel& panel : model.runs) {
        panels.push_back(&panel);
    }
    return panels;
}

Drawing drawFigure(const FigureModel& model, FigureSize size) {
    // The offscreen GUI is set up before any font is made or measured.
    useOffscreenGui();
    const FigureSizeSpec measure = figureSizeSpec(size);
    Drawing drawing;
    const double width = measure.width - 2 * kMargin;
    const std::vector<const FigurePanel*> panels = figurePanels(model);
    // With no runs, the figure holds one line of text. When the height is free, it is five text
    // sizes tall.
    if (model.noRuns) {
        const QFont font = fontOf(measure.text);
        const QString text = qText("no runs in " + model.files);
        drawing.texts.push_back({TextRole::Empty,
                                 0,
                                 text,
                                 font,
                                 {kMargin, measure.text * 3},
                                 false,
                                 Qt::black,
                                 QRectF()});
        drawing.size = {measure.width, measure.height > 0 ? measure.height : measure.text * 5};
        return drawing;
    }
    const bool fixed = measure.height > 0;
    const double rowHeight = fixed ? measure.height - 2 * kMargin : 0;
    // The rows' tops: each row of a slide is a slide, unless a design too large for one made
    // the row before it taller.
    double top = 0;
    std::size_t index = 0;
    const auto nextRow = [&](double bottom) {
        // With fixed slides, the next row starts one slide lower, or below the last row if that
        // row overran. With a slide height of 540 and a bottom of 600, the next top is 606.
        top = fixed ? std::max(top + measure.height, bottom + kMargin) : bottom + kMargin;
    };
    if (measure.sideBySide && model.times) {
        // Both data areas stand at the same height, between the taller header and footer.
        const double half = (width - kMargin) / 2;
        PanelLayout study(drawing, measure, 0, *panels[0]);
        PanelLayout times(drawing, measure, 1, *panels[1]);
        // The taller header and footer of the two panels is used for both, so their data areas
        // match in height and position.
        const double header = std::max(study.headerHeight(half), times.headerHeight(half));
        const double footer = std::max(study.footerHeight(half), times.footerHeight(half));
        const double left = study.layOut(kMargin, kMargin, half, rowHeight, header, footer);
        const double right =
            times.layOut(2 * kMargin + half, kMargin, half, rowHeight, header, footer);
        nextRow(std::max(left, right));
        // The study and timing panels are already placed, so the loop goes on with the runs.
        index = 2;
    }
    for (; index < panels.size(); ++index) {
        // Each remaining panel gets a full-width row.
        nextRow(PanelLayout(drawing, measure, index, *panels[index])
                    .layOut(kMargin, top + kMargin, width, rowHeight));
    }
    // The last nextRow leaves top one margin below the final row, or at the next slide's start.
    drawing.size = {measure.width, std::ceil(top)};
    return drawing;
}

} // namespace sonmira::report
