// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/SessionKeys.h"

#include "setup/AsciiCase.h"
#include "setup/OutputKeys.h"
#include "setup/ParameterFile.h"
#include "setup/ProfileFile.h"

#include <cmath>

namespace sonmira::setup {

namespace {

// Fills one SessionRead from the file, section by section. read() moves the result out, so it is
// called once. The reader holds the file and its name by reference, so it must not outlive them;
// readSession builds and uses it within one expression.
class SessionReader {
public:
    SessionReader(const ProfileFile& file, const std::string& fileName)
        : m_file(file), m_fileName(fileName) {}

    SessionRead read() {
        // The order matters for the report: refuse keeps only the first problem, so a bad
        // [Session] value is named before a later bad [Window] one.
        session();
        practice();
        window();
        return std::move(m_read);
    }

private:
    // A key written as "key=" is treated as absent, so it keeps its default instead of being
    // refused as not a number.
    std::optional<std::string_view> given(std::string_view section, std::string_view key) const {
        std::optional<std::string_view> value = m_file.view(section, key);
        if (value && value->empty())
            return std::nullopt;
        return value;
    }
    void refuse(std::string_view section, std::string_view key, std::string_view value,
                const std::string& wanted) {
        // Later refused values still fall back to their defaults, but they leave no message.
        if (!m_read.problem)
            m_read.problem = "The parameter file \"" + m_fileName + "\" gives " + std::string(key) +
                             "=" + std::string(value) + " in [" + std::string(section) + "]; " +
                             wanted;
    }
    // An integer by the file's rules within [least, most]; `fallback` when absent or refused.
    std::int32_t bounded(std::string_view section, std::string_view key, std::int32_t least,
                         std::int32_t most, std::int32_t fallback, const std::string& wanted) {
        const std::optional<std::string_view> value = given(section, key);
        if (!value)
            return fallback;
        const std::optional<std::int32_t> number = parseProfileInteger(*value);
        // For example, break_every=0 is refused because its least is 1, and the fallback 0 means
        // no breaks; "12x" fails to parse and is refused the same way.
        if (!number || *number < least || *number > most) {
            refuse(section, key, *value, wanted);
            return fallback;
        }
        return *number;
    }
    bool flag(std::string_view section, std::string_view key) {
        // Absent, empty or refused all give false; "2" is refused and reads as false.
        return bounded(section, key, 0, 1, 0, "the value must be 0 or 1") == 1;
    }

    void session() {
        SessionSettings& s = m_read.settings;
        s.Instructions = std::string(given(kSessionSection, kInstructionsKey).value_or(""));
        s.BreakEvery = bounded(kSessionSection, kBreakEveryKey, 1, kMaxPairCount, 0,
                               "a break comes after every N trials, N a whole number from 1");
        // BreakText keeps kDefaultBreakText and EndText stays empty unless a non-empty value is
        // given.
        if (const std::optional<std::string_view> text = given(kSessionSection, kBreakTextKey))
            s.BreakText = std::string(*text);
        if (const std::optional<std::string_view> text = given(kSessionSection, kEndTextKey))
            s.EndText = std::string(*text);
        s.Progress = flag(kSessionSection, kProgressKey);
    }

    void practice() {
        PracticeBlock& block = m_read.settings.Practice;
        // A refused count falls back to 0, which leaves Pairs empty and so gives no practice.
        const std::int32_t count =
            bounded(kPracticeSection, kPracticeCountKey, 0, kMaxPairCount, 0,
                    "a pair count must be 0 to " + std::to_string(kMaxPairCount));
        // These two go through ProfileFile::integer with a default of 1 rather than through
        // bounded, so this reader neither range-checks them nor records a problem for them.
        block.Repeats = m_file.integer(kPracticeSection, kPracticeRepeatsKey, 1);
        block.Feedback = m_file.integer(kPracticeSection, kPracticeFeedbackKey, 1);
        // Every slot gets its Index before any key is read, so a pair the section never names
        // still carries its position.
        block.Pairs.resize(static_cast<std::size_t>(count));
        for (std::int32_t i = 0; i < count; ++i)
            block.Pairs[static_cast<std::size_t>(i)].Index = i;
        m_file.forEachValue(kPracticeSection, [&](std::string_view key, std::string_view value) {
            const PairKeyName name = pairKeyName(key);
            // Only numbered keys up to the count fill a slot; the key numbered 2 fills slot 1.
            // With a count of 3, a key numbered 5 is skipped.
            if (name.kind == PairKeyKind::Numbered &&
                name.number <= static_cast<std::uint64_t>(count))
                block.Pairs[name.number - 1] =
                    splitPair(static_cast<std::int32_t>(name.number - 1), value);
        });
    }

    void window() {
        WindowPlacement& placement = m_read.settings.Window;
        if (const std::optional<std::string_view> screen = given(kWindowSection, kScreenKey)) {
            // Refused: all digits that are either longer than 9 or all zeros, such as "0", "000"
            // or "1234567890". "2" and "HDMI-1" are kept. The 9-digit limit matches isNumber, so
            // chooseScreen's stoul never sees a number longer than this.
            if (screen->find_first_not_of("0123456789") == std::string_view::npos &&
                (screen->size() > 9 || screen->find_first_not_of('0') == std::string_view::npos))
                refuse(kWindowSection, kScreenKey, *screen,
                       "screens are numbered from 1, in the order the window system lists them");
            else
                placement.Screen = std::string(*screen);
        }
        placement.FullScreen = flag(kWindowSection, kFullScreenKey);
        if (const std::optional<std::string_view> scale = given(kWindowSection, kScaleKey)) {
            const std::optional<double> factor = parseLevel(*scale);
            // A refused or unparsable scale leaves Scale at 1.0; 0.4 and 4.5 are both refused.
            if (factor && *factor >= kMinScale && *factor <= kMaxScale)
                placement.Scale = *factor;
            else
                refuse(kWindowSection, kScaleKey, *scale,
                       "the scale must be a decimal number from 0.5 to 4, e.g. 1.5");
        }
    }

    const ProfileFile& m_file;
    const std::string& m_fileName;
    SessionRead m_read;
};

// Nine digits at most is 999999999, which fits the unsigned long that stoul returns.
bool isNumber(std::string_view text) {
    return !text.empty() && text.size() <= 9 &&
           text.find_first_not_of("0123456789") == std::string_view::npos;
}

} // namespace

SessionRead readSession(const ProfileFile& file, const std::string& fileName) {
    return SessionReader(file, fileName).read();
}

std::optional<std::size_t> chooseScreen(std::string_view wanted,
                                        const std::vector<std::string>& names) {
    // Names are tried before numbers, so a screen whose name is digits wins. With names {"2",
    // "A"}, "2" chooses index 0, not the second screen.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (equalIgnoringAsciiCase(names[i], wanted))
            return i;
    if (isNumber(wanted)) {
        const std::size_t number = std::stoul(std::string(wanted));
        // Numbers count from 1, so "0", or a number past the last screen, gives none.
        if (number >= 1 && number <= names.size())
            return number - 1;
    }
    return std::nullopt;
}

std::string missingScreenText(std::string_view wanted, const std::vector<std::string>& names) {
    std::string text = "The screen \"" + std::string(wanted) + "\" given by " +
                       std::string(kScreenKey) + "= in [" + std::string(kWindowSection) +
                       "] does not exist; ";
    if (names.empty())
        return text + "the window system lists no screens.";
    text += "the screens are";
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? " " : ", ") + std::to_string(i + 1) + " \"" + names[i] + "\"";
    return text + ".";
}

// With designedArea {0, 0, 400, 300}, scale 1.5 and a 1920 by 1080 area, the scaled area is 600 by
// 450, so left = 660 and top = 315. Designed {100, 50, 80, 20} becomes {810, 390, 120, 30}. If the
// scaled area is larger than the window, left or top is negative.
Box centredBox(const Box& designed, const Box& designedArea, int width, int height, double scale) {
    const auto scaled = [scale](int length) {
        return static_cast<int>(std::lround(length * scale));
    };
    const int left = (width - scaled(designedArea.width)) / 2;
    const int top = (height - scaled(designedArea.height)) / 2;
    // Offsets are measured from the designed area's own corner before scaling, so an area that
    // does not start at 0,0 still centres.
    return Box{left + scaled(designed.x - designedArea.x),
               top + scaled(designed.y - designedArea.y), scaled(designed.width),
               scaled(designed.height)};
}

} // namespace sonmira::setup
