// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/report/SvgPlot.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace sonmira::report {
namespace {

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST(SvgPlot, DrawsOneMarkerPerAnsweredPairByKind) {
    const ResultsContent content = parseResults(";---\n;Subject=\tA&B\n"
                                                "0\t0\t0\ta\ta\t0\n"
                                                "1\t1\t0\ta\tb\t1\n"
                                                "2\t2\t0\t<c>\td\t0\n"
                                                "3\t3\t0\te\te\t-1\n");
    std::ostringstream out;
    writeStudySvgPlot(out, {StudyFile{"results.dat", content}});
    const std::string svg = out.str();
    EXPECT_EQ(occurrences(svg, "<circle cx=\""), 1u + 1u); // pair 0 and the legend
    EXPECT_EQ(occurrences(svg, "<rect x=\""), 2u + 1u);    // pairs 1, 2 and the legend
    EXPECT_NE(svg.find("subject \"A&amp;B\""), std::string::npos);
    EXPECT_NE(svg.find("pair 2: &lt;c&gt;, d: 0 of 1"), std::string::npos);
}

TEST(SvgPlot, MakesAnyNameValidXml) {
    EXPECT_EQ(xmlText("a\"b'<>&"), "a&quot;b'&lt;&gt;&amp;");
    EXPECT_EQ(xmlText("caf\xC3\xA9.wav"), "caf\xC3\xA9.wav");
    // Latin-1 bytes, a control character and an overlong encoding become U+FFFD.
    EXPECT_EQ(xmlText("caf\xE9.wav"), "caf\xEF\xBF\xBD.wav");
    EXPECT_EQ(xmlText("a\x01"), "a\xEF\xBF\xBD");
    EXPECT_EQ(xmlText("\xE0\x80\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

} // namespace
} // namespace sonmira::report
