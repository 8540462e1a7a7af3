// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/calibrate/OutputKeysWriter.h"

#include "setup/OutputKeys.h"
#include "setup/ProfileFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

namespace sonmira::calibrate {

namespace {

// The file as code units (bytes, or UTF-16 units), so that edits splice whole characters and
// every unit not edited goes back as the very bytes it came from.
enum class Encoding { Bytes, Utf16Le, Utf16Be };

struct Units {
    Encoding encoding = Encoding::Bytes;
    std::vector<char32_t> units;
};

Units decode(const std::string& bytes) {
    Units text;
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        text.encoding = bytes.front() == '\xFF' ? Encoding::Utf16Le : Encoding::Utf16Be;
        if (bytes.size() % 2 != 0)
            throw std::runtime_error("the UTF-16 file has an odd number of bytes");
        for (std::size_t at = 0; at < bytes.size(); at += 2) {
            const auto low = static_cast<unsigned char>(bytes[at]);
            const auto high = static_cast<unsigned char>(bytes[at + 1]);
            text.units.push_back(text.encoding == Encoding::Utf16Le
                                     ? static_cast<char32_t>(low | high << 8)
                                     : static_cast<char32_t>(high | low << 8));
        }
        return text;
    }
    for (char c : bytes)
        text.units.push_back(static_cast<unsigned char>(c));
    return text;
}

std::string encode(const Units& text) {
    std::string bytes;
    for (char32_t unit : text.units) {
        const auto low = static_cast<char>(unit & 0xFF);
        const auto high = static_cast<char>(unit >> 8 & 0xFF);
        if (text.encoding == Encoding::Bytes)
            bytes += low;
        else if (text.encoding == Encoding::Utf16Le)
            bytes += {low, high};
        else
            bytes += {high, low};
    }
    return bytes;
}

// Text we add: UTF-8 in an 8-bit file, UTF-16 units in a UTF-16 one.
std::vector<char32_t> unitsOf(const std::string& utf8, Encoding encoding) {
    std::vector<char32_t> units;
    if (encoding == Encoding::Bytes) {
        for (char c : utf8)
            units.push_back(static_cast<unsigned char>(c));
        return units;
    }
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t code = length == 1 ? char32_t{lead} : char32_t{lead & (0x3Fu >> (length - 1))};
        for (int k = 1; k < length && i + static_cast<std::size_t>(k) < utf8.size(); ++k)
            code = code << 6 |
                   (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
        i += static_cast<std::size_t>(length);
        if (code >= 0x10000) {
            code -= 0x10000;
            units.push_back(0xD800 + (code >> 10));
            units.push_back(0xDC00 + (code & 0x3FF));
        } else {
            units.push_back(code);
        }
    }
    return units;
}

bool isBlank(char32_t unit) {
    return unit == ' ' || unit == '\t';
}

// One line: [begin, end) its text, [end, next) its line break.
struct Line {
    std::size_t begin;
    std::size_t end;
    std::size_t next;
};

std::vector<Line> linesOf(const std::vector<char32_t>& units, std::size_t from) {
    std::vector<Line> lines;
    std::size_t begin = from;
    for (std::size_t i = from; i < units.size(); ++i) {
        if (units[i] != '\n' && units[i] != '\r')
            continue;
        const std::size_t next =
            units[i] == '\r' && i + 1 < units.size() && units[i + 1] == '\n' ? i + 2 : i + 1;
        lines.push_back({begin, i, next});
        begin = next;
        i = next - 1;
    }
    if (begin < units.size())
        lines.push_back({begin, units.size(), units.size()});
    return lines;
}

// The line's text without the blanks at its ends, in ASCII; other characters as '?', which
// no name of ours holds.
std::string asciiTrimmed(const std::vector<char32_t>& units, std::size_t begin, std::size_t end) {
    while (begin < end && isBlank(units[begin]))
        ++begin;
    while (end > begin && isBlank(units[end - 1]))
        --end;
    std::string text;
    for (std::size_t i = begin; i < end; ++i)
        text += units[i] < 0x80 ? static_cast<char>(units[i]) : '?';
    return text;
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::optional<std::string> sectionName(const std::string& line) {
    if (line.empty() || line.front() != '[')
        return std::nullopt;
    const std::size_t close = line.find(']');
    std::string name = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t'))
        name.erase(0, 1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.pop_back();
    return name;
}

std::vector<char32_t> lineBreakOf(const std::vector<char32_t>& units,
                                  const std::vector<Line>& lines) {
    for (const Line& line : lines)
        if (line.next > line.end)
            return {units.begin() + static_cast<std::ptrdiff_t>(line.end),
                    units.begin() + static_cast<std::ptrdiff_t>(line.next)};
    return {'\n'};
}

} // namespace

std::string withOutputKeys(const std::string& bytes, const OutputKeyValues& values) {
    Units text = decode(bytes);
    std::vector<char32_t>& units = text.units;
    std::size_t start = 0;
    if (text.encoding != Encoding::Bytes)
        start = 1; // the byte-order mark
    else if (bytes.starts_with("\xEF\xBB\xBF"))
        start = 3;
    const std::vector<Line> lines = linesOf(units, start);
    const std::vector<char32_t> lineBreak = lineBreakOf(units, lines);

    struct Key {
        std::string_view name;
        const std::string* value;
        bool found = false;
    };
    std::array<Key, 3> keys{Key{setup::kDeviceKey, &values.device},
                            Key{setup::kVolumeKey, &values.volume},
                            Key{setup::kLevelKey, &values.level}};
    if (values.volume.empty())
        keys[1].found = true;

    // Edits from the end backwards, so that earlier positions stay valid.
    struct Edit {
        std::size_t from;
        std::size_t to;
        std::vector<char32_t> with;
    };
    std::vector<Edit> edits;
    bool inOutput = false;
    bool sectionSeen = false;
    std::optional<std::size_t> sectionEnd; // where lines of the section end (after the last)
    for (const Line& line : lines) {
        const std::string trimmed = asciiTrimmed(units, line.begin, line.end);
        if (std::optional<std::string> name = sectionName(trimmed)) {
            inOutput = !sectionSeen && sameName(*name, setup::kOutputSection);
            sectionSeen = sectionSeen || inOutput;
            if (inOutput)
                sectionEnd = line.next;
            continue;
        }
        if (!inOutput)
            continue;
        if (!trimmed.empty())
            sectionEnd = line.next;
        if (trimmed.empty() || trimmed.front() == ';')
            continue;
        const std::size_t equals = trimmed.find('=');
        if (equals == std::string::npos)
            continue;
        std::string key = trimmed.substr(0, equals);
        while (!key.empty() && isBlank(static_cast<unsigned char>(key.back())))
            key.pop_back();
        for (Key& wanted : keys) {
            if (wanted.found || !sameName(key, wanted.name))
                continue;
            wanted.found = true;
            std::size_t valueStart = line.begin;
            while (units[valueStart] != '=')
                ++valueStart;
            ++valueStart;
            while (valueStart < line.end && isBlank(units[valueStart]))
                ++valueStart;
            edits.push_back({valueStart, line.end, unitsOf(*wanted.value, text.encoding)});
        }
    }

    std::string added;
    for (const Key& key : keys)
        if (!key.found)
            added += std::string(key.name) + "=" + *key.value + "\n";
    if (!added.empty()) {
        std::string block =
            sectionSeen ? added : "[" + std::string(setup::kOutputSection) + "]\n" + added;
        std::vector<char32_t> insert;
        std::size_t at = sectionSeen ? *sectionEnd : units.size();
        // A last line without its break gets one before what follows it.
        if (at == units.size() && !lines.empty() && lines.back().next == lines.back().end)
            insert = lineBreak;
        for (char32_t unit : unitsOf(block, text.encoding)) {
            if (unit == '\n')
                insert.insert(insert.end(), lineBreak.begin(), lineBreak.end());
            else
                insert.push_back(unit);
        }
        edits.push_back({at, at, std::move(insert)});
    }
    std::sort(edits.begin(), edits.end(),
              [](const Edit& a, const Edit& b) { return a.from > b.from; });
    for (const Edit& edit : edits) {
        units.erase(units.begin() + static_cast<std::ptrdiff_t>(edit.from),
                    units.begin() + static_cast<std::ptrdiff_t>(edit.to));
        units.insert(units.begin() + static_cast<std::ptrdiff_t>(edit.from), edit.with.begin(),
                     edit.with.end());
    }
    std::string result = encode(text);

    const setup::ProfileFile check = setup::ProfileFile::parse(result);
    for (const Key& key : keys) {
        if (key.name == setup::kVolumeKey && values.volume.empty())
            continue;
        if (check.view(setup::kOutputSection, key.name) != std::string_view(*key.value))
            throw std::runtime_error(std::string(key.name) + "=" + *key.value +
                                     " would not read back as written");
    }
    return result;
}

void replaceFile(const std::string& path, const std::string& bytes) {
    const auto fail = [&](const char* doing) {
        throw std::runtime_error("Cannot write \"" + path + "\": " + doing + ": " +
                                 std::strerror(errno));
    };
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        fail("stat");
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        fail("creating a temporary file beside it");
    const auto discard = [&](const char* doing) {
        const int saved = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        errno = saved;
        fail(doing);
    };
    if (::fchmod(fd, info.st_mode & 07777) != 0)
        discard("setting the temporary file's mode");
    for (std::size_t written = 0; written < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            discard("writing");
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0)
        discard("flushing");
    if (::close(fd) != 0) {
        ::unlink(temporary.c_str());
        fail("closing");
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int saved = errno;
        ::unlink(temporary.c_str());
        errno = saved;
        fail("renaming the temporary file over it");
    }
}

} // namespace sonmira::calibrate
