// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/badinput/BrokenSounds.h"

#include "tests/audio/TestSounds.h"

#include <sndfile.h>

#include <climits>
#include <cstdio>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace sonmira::badinput {

namespace {

using testing::TempFolder;

std::string committed(const std::string& name) {
    return std::string(SONMIRA_BROKEN_SOUNDS) + "/" + name;
}

void makeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) != 0)
        throw std::runtime_error("Cannot make the folder \"" + path + "\"");
}

// A name `length` bytes long inside `folder`, through folders of 200 bytes, ending in a file
// name of at most 255 bytes. The folders are made; the file is not.
std::string pathOfLength(const TempFolder& folder, std::size_t length) {
    std::string path = folder.path();
    while (length - path.size() > 1 + 250) {
        path += "/" + std::string(200, 'd');
        makeFolder(path);
    }
    return path + "/" + std::string(length - path.size() - 1 - 4, 'n') + ".wav";
}

// A row for a good sound under an awkward name: it must play unchanged.
SoundCase playsUnder(const std::string& row, std::function<std::string(const TempFolder&)> name,
                     std::uint32_t seed) {
    std::vector<std::int16_t> samples = goodSound(seed);
    return {row,
            [name, samples](const TempFolder& folder) {
                // libsndfile refuses to write names near PATH_MAX itself.
                const std::string path = name(folder);
                writeGoodSound(folder / "writing.wav", samples);
                if (::rename((folder / "writing.wav").c_str(), path.c_str()) != 0)
                    throw std::runtime_error("Cannot rename a sound to \"" + path + "\"");
                return path;
            },
            "", samples};
}

SoundCase refusedAs(const std::string& row, std::function<std::string(const TempFolder&)> make,
                    const std::string& reason) {
    return {row, std::move(make), reason, {}};
}

void truncateBy(const std::string& path, off_t bytes) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || ::truncate(path.c_str(), status.st_size - bytes) != 0)
        throw std::runtime_error("Cannot shorten " + path);
}

void overwrite(const std::string& path, long offset, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    const bool written = file != nullptr && std::fseek(file, offset, SEEK_SET) == 0 &&
                         std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file == nullptr || std::fclose(file) != 0 || !written)
        throw std::runtime_error("Cannot overwrite bytes of " + path);
}

std::function<std::string(const TempFolder&)> committedFile(const std::string& name) {
    return [name](const TempFolder&) { return committed(name); };
}

} // namespace

std::vector<SoundCase> soundCases() {
    std::vector<SoundCase> rows{
        refusedAs("EmptyFile", committedFile("empty.wav"), "the file is empty"),
        // The RIFF header and half of the "fmt " chunk of a 16-bit WAV.
        refusedAs("TruncatedHeader", committedFile("truncated-header.wav"),
                  "Error in WAV file. No 'data' chunk marker."),
        // A parameter file saved under a sound's name.
        refusedAs("TextFileNamedWav", committedFile("text-file.wav"), "Format not recognised."),
        // WAVE_FORMAT_EXTENSIBLE with a subformat GUID no decoder knows.
        refusedAs("UnsupportedEncoding", committedFile("unsupported-encoding.wav"),
                  "File contains data in an unimplemented format."),
        // A whole header whose data chunk is empty: a recording that never started.
        refusedAs("HeaderWithoutSamples", committedFile("no-samples.wav"),
                  "the file holds no samples"),
        refusedAs(
            "FolderName",
            [](const TempFolder& folder) {
                makeFolder(folder / "folder.wav");
                return folder / "folder.wav";
            },
            "it is a folder, not a sound file"),
        refusedAs(
            "LinkToFolder",
            [](const TempFolder& folder) {
                makeFolder(folder / "folder");
                if (::symlink((folder / "folder").c_str(), (folder / "link.wav").c_str()) != 0)
                    throw std::runtime_error("Cannot make a link in " + folder.path());
                return folder / "link.wav";
            },
            "it is a folder, not a sound file"),
        refusedAs(
            "Fifo",
            [](const TempFolder& folder) {
                if (::mkfifo((folder / "fifo.wav").c_str(), 0644) != 0)
                    throw std::runtime_error("Cannot make a FIFO in " + folder.path());
                return folder / "fifo.wav";
            },
            "it is a FIFO, not a regular file"),
        refusedAs(
            "DevZero", [](const TempFolder&) { return std::string("/dev/zero"); },
            "it is a device, not a regular file"),
        refusedAs(
            "MissingFile", [](const TempFolder& folder) { return folder / "missing.wav"; },
            "No such file or directory"),
        refusedAs(
            "EmptyName", [](const TempFolder&) { return std::string(); }, "no file name given"),
        refusedAs(
            "NameLongerThanNameMax",
            [](const TempFolder& folder) {
                return folder / (std::string(NAME_MAX + 1 - 4, 'n') + ".wav");
            },
            "File name too long"),
        refusedAs(
            "PathOfPathMax",
            [](const TempFolder& folder) { return pathOfLength(folder, PATH_MAX); },
            "File name too long"),
        playsUnder(
            "NameWithSpaces",
            [](const TempFolder& folder) { return folder / "  a name  with spaces .wav "; }, 1),
        playsUnder(
            "Latin1Name", [](const TempFolder& folder) { return folder / "\xe9t\xe9 \xe0.wav"; },
            2),
        playsUnder(
            "Utf8Name",
            [](const TempFolder& folder) { return folder / "Kl\xc3\xa4nge \xe9\x9f\xb3.wav"; }, 3),
        playsUnder(
            "NameOfNameMax",
            [](const TempFolder& folder) {
                return folder / (std::string(NAME_MAX - 4, 'n') + ".wav");
            },
            4),
        playsUnder(
            "PathOfPathMaxMinusOne",
            [](const TempFolder& folder) { return pathOfLength(folder, PATH_MAX - 1); }, 5),
    };
    // A header announcing 48000 samples over the 100 the file holds: a copy that did not
    // finish, which must not pass for a sound of 2 ms.
    rows.push_back(refusedAs("HeaderClaimsMoreData", committedFile("short-data.wav"),
                             "the file is cut short: its sound data should be 96000 bytes long, "
                             "the file holds 200"));
    // The same in AIFF, whose sound data chunk has 8 bytes before the samples.
    rows.push_back(refusedAs(
        "AiffCutShort",
        [](const TempFolder& folder) {
            const std::string path = folder / "cut.aiff";
            testaudio::writeSound(path, kRate, 1, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, goodSound(8));
            truncateBy(path, 4800);
            return path;
        },
        "the file is cut short: its sound data should be 9608 bytes long, the file holds 4808"));
    // A writer that could not seek back leaves the lengths at "unknown": the file is whole.
    {
        std::vector<std::int16_t> samples = goodSound(9);
        rows.push_back({"LengthLeftUnknown",
                        [samples](const TempFolder& folder) {
                            const std::string path = folder / "streamed.wav";
                            writeGoodSound(path, samples);
                            overwrite(path, 4, "\xff\xff\xff\xff");  // RIFF size
                            overwrite(path, 40, "\xff\xff\xff\xff"); // data size
                            return path;
                        },
                        "", samples});
    }
    struct OddFormat {
        const char* row;
        int rate;
        int channels;
    };
    // Two seconds at most, should the device take them after all.
    for (const OddFormat format :
         {OddFormat{"SixtyFourChannels", kRate, 64}, OddFormat{"RateOfOneHertz", 1, 1}}) {
        SoundCase refused = refusedAs(
            format.row,
            [format](const TempFolder& folder) {
                const std::string path = folder / "odd-format.wav";
                const auto samples = static_cast<std::size_t>(2 * format.rate * format.channels);
                testaudio::writeSound(path, format.rate, format.channels,
                                      SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                      testaudio::noise(samples, 7));
                return path;
            },
            "the sound output cannot play ");
        refused.refusedByOutput = true;
        rows.push_back(refused);
    }
    SoundCase unreadable = refusedAs(
        "NoReadPermission",
        [](const TempFolder& folder) {
            const std::string path = folder / "unreadable.wav";
            writeGoodSound(path, goodSound(6));
            // The user the test runs as must still reach the file to be refused it.
            if (::chmod(path.c_str(), 0) != 0 || ::chmod(folder.path().c_str(), 0711) != 0)
                throw std::runtime_error("Cannot take the read permission from " + path);
            return path;
        },
        "Permission denied");
    unreadable.unprivileged = true;
    rows.push_back(unreadable);
    return rows;
}

std::string expectedMessage(const SoundCase& row, const std::string& path) {
    return "Cannot play \"" + path + "\": " + row.reason;
}

std::vector<std::int16_t> goodSound(std::uint32_t seed) {
    return testaudio::noise(kRate / 10, seed);
}

void writeGoodSound(const std::string& path, const std::vector<std::int16_t>& samples) {
    testaudio::writeSound(path, kRate, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, samples);
}

} // namespace sonmira::badinput
