// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/faults/UiLayout.h"

#include <QFile>
#include <QXmlStreamReader>

#include <stdexcept>

namespace sonmira::faults {

namespace {

// Reads the <rect> of the geometry property the reader stands in; the reader is left at its
// end.
Rect readRect(QXmlStreamReader& xml) {
    // Fields are read in any order and unknown child elements are skipped; a field the rect lacks
    // keeps the value Rect gives it by default.
    Rect rect;
    while (xml.readNextStartElement()) {
        const QString field = xml.name().toString();
        // QString::toInt gives 0 for text that is not a whole number, so a malformed coordinate
        // reads as 0 rather than failing.
        const int value = xml.readElementText().toInt();
        if (field == QLatin1String("x"))
            rect.x = value;
        else if (field == QLatin1String("y"))
            rect.y = value;
        else if (field == QLatin1String("width"))
            rect.width = value;
        else if (field == QLatin1String("height"))
            rect.height = value;
    }
    return rect;
}

} // namespace

Rect designedGeometry(const std::string& uiFile, const std::string& name) {
    QFile file(QString::fromStdString(uiFile));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Cannot read \"" + uiFile +
                                 "\": " + file.errorString().toStdString());
    QXmlStreamReader xml(&file);
    // Set again at every <widget> start tag, so a <rect> is taken only while the most recently
    // opened widget is the named control; a later widget of another name switches it off.
    bool inControl = false;
    while (!xml.atEnd()) {
        // A false result means an end element or a parse error; QXmlStreamReader reports atEnd()
        // after an error, so a malformed file ends the loop and reaches the throw below.
        if (!xml.readNextStartElement())
            continue;
        if (xml.name() == QLatin1String("widget"))
            inControl =
                xml.attributes().value(QLatin1String("name")) == QString::fromStdString(name);
        else if (inControl && xml.name() == QLatin1String("rect"))
            return readRect(xml);
    }
    // Reached when the whole file was read, or parsing stopped, without a <rect> following the
    // named widget's tag.
    throw std::runtime_error("\"" + uiFile + "\" has no geometry for a control named \"" + name +
                             "\"");
}

} // namespace sonmira::faults
