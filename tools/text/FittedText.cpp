// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/text/FittedText.h"

#include "tools/text/TextTable.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace sonmira::text {
namespace {

// Continuation lines narrower than this would be harder to read than a shallower indent.
constexpr std::size_t kLeastRoom = 20;

bool continuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The byte length of the first `characters` UTF-8 characters of `text`.
std::size_t bytesOfCharacters(std::string_view text, std::size_t characters) {
    std::size_t end = 0;
    for (std::size_t seen = 0; end < text.size(); ++end) {
        if (!continuationByte(text[end]) && seen++ == characters)
            break;
    }
    return end;
}

// Where a line's text begins after a label such as "warning:" or "error:   ", or npos.
std::size_t afterLabel(std::string_view line) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return std::string_view::npos;
    std::size_t end = start;
    while (end < line.size() && std::isalpha(static_cast<unsigned char>(line[end])))
        ++end;
    if (end == start || end + 1 >= line.size() || line[end] != ':' || line[end + 1] != ' ')
        return std::string_view::npos;
    return line.find_first_not_of(' ', end + 1);
}

// The first line of `text`, at most `width` characters, and the text after it without the
// blanks at the break. Leading blanks belong to the first line.
std::pair<std::string_view, std::string_view> firstLine(std::string_view text, std::size_t width) {
    std::size_t lineEnd = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t wordStart = text.find_first_not_of(' ', at);
        if (wordStart == std::string_view::npos)
            break;
        const std::size_t wordEnd = std::min(text.find(' ', wordStart), text.size());
        if (displayWidth(text.substr(0, wordEnd)) <= width) {
            lineEnd = at = wordEnd;
            continue;
        }
        // A word wider than a whole line (a long path) is cut where this line ends rather
        // than moved on to be cut anyway.
        if (lineEnd == 0 || displayWidth(text.substr(wordStart, wordEnd - wordStart)) > width)
            lineEnd =
                std::max<std::size_t>(bytesOfCharacters(text, width), bytesOfCharacters(text, 1));
        break;
    }
    std::string_view rest = text.substr(lineEnd);
    rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    return {text.substr(0, lineEnd), rest};
}

} // namespace

std::vector<std::string> wrapText(std::string_view text, std::size_t width) {
    std::vector<std::string> lines;
    do {
        const auto [line, rest] = firstLine(text, width);
        lines.emplace_back(line);
        text = rest;
    } while (!text.empty());
    return lines;
}

std::vector<std::string> fitLine(std::string_view line, std::size_t width) {
    if (displayWidth(line) <= width)
        return {std::string(line)};
    const std::size_t indent = std::min(line.find_first_not_of(' '), line.size());
    std::size_t hanging = afterLabel(line);
    // A label so wide that little room is left is no guide: indent a little instead.
    if (hanging == std::string_view::npos || hanging + kLeastRoom > width)
        hanging = indent + 2;
    if (hanging + kLeastRoom > width)
        hanging = 0;
    auto [first, rest] = firstLine(line, width);
    std::vector<std::string> lines{std::string(first)};
    while (!rest.empty()) {
        const auto [next, after] = firstLine(rest, width - hanging);
        lines.push_back(std::string(hanging, ' ') + std::string(next));
        rest = after;
    }
    return lines;
}

class FittedStream::LineBuffer : public std::streambuf {
public:
    LineBuffer(std::ostream& target, std::size_t width) : m_target(target), m_width(width) {}

    // Writes the line gathered so far, fitted; a line without its end keeps it missing.
    void writeLine(bool ended) {
        if (m_line.empty() && !ended)
            return;
        const std::vector<std::string> lines = fitLine(m_line, m_width);
        for (std::size_t i = 0; i < lines.size(); ++i)
            m_target << lines[i] << (ended || i + 1 < lines.size() ? "\n" : "");
        m_line.clear();
    }

protected:
    int_type overflow(int_type character) override {
        if (traits_type::eq_int_type(character, traits_type::eof()))
            return traits_type::not_eof(character);
        if (traits_type::to_char_type(character) == '\n')
            writeLine(true);
        else
            m_line += traits_type::to_char_type(character);
        return character;
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        for (std::streamsize i = 0; i < count; ++i)
            overflow(traits_type::to_int_type(text[i]));
        return count;
    }

private:
    std::ostream& m_target;
    std::size_t m_width;
    std::string m_line;
};

FittedStream::FittedStream(std::ostream& target, std::size_t width)
    : std::ostream(nullptr), m_buffer(std::make_unique<LineBuffer>(target, width)) {
    rdbuf(m_buffer.get());
}

FittedStream::~FittedStream() {
    m_buffer->writeLine(false);
}

} // namespace sonmira::text
