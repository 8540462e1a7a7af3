// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace sonmira::text {

// `text` broken into lines of at most `width` characters (UTF-8 characters, as displayWidth
// counts them), at blanks where it can and inside a word only where a word is wider than a
// line. The blanks at a break are dropped. At least one line, empty for empty text.
std::vector<std::string> wrapText(std::string_view text, std::size_t width);

// The same line fitted for a terminal `width` wide: unchanged when it fits, otherwise wrapped,
// its continuation lines indented under the text after a leading label ("  warning: ...")
// or, without one, two blanks deeper than the line itself. Without its line end.
std::vector<std::string> fitLine(std::string_view line, std::size_t width);

// A stream whose every line reaches `target` fitted to `width` by fitLine(), whoever writes
// it; what is left of a last line without its end goes out when the stream is destroyed.
class FittedStream : public std::ostream {
public:
    FittedStream(std::ostream& target, std::size_t width);
    ~FittedStream() override;
    FittedStream(const FittedStream&) = delete;
    FittedStream& operator=(const FittedStream&) = delete;

private:
    class LineBuffer;
    std::unique_ptr<LineBuffer> m_buffer;
};

} // namespace sonmira::text
