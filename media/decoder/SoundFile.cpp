// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/decoder/SoundFile.h"

#include "errors/PlayError.h"

#include <sndfile.hh>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <iterator>
#include <limits>
#include <new>
#include <sys/stat.h>
#include <system_error>
#include <type_traits>
#include <unistd.h>

namespace sonmira::media {

namespace {

[[noreturn]] void fail(const std::string& name, const std::string& reason) {
    throw errors::PlayError(name, reason);
}

std::string systemReason() {
    return std::generic_category().message(errno);
}

// Opening a FIFO would block until a writer appears, and a device may never end, so only
// regular files are read.
std::string notRegularReason(mode_t mode) {
    if (S_ISDIR(mode))
        return "it is a folder, not a sound file";
    if (S_ISFIFO(mode))
        return "it is a FIFO, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "it is a device, not a regular file";
    if (S_ISSOCK(mode))
        return "it is a socket, not a regular file";
    return "not a regular file";
}

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() { ::close(m_fd); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

void refuseUnlessRegular(const std::string& name, int statResult, const struct stat& status) {
    if (statResult != 0)
        fail(name, systemReason());
    if (!S_ISREG(status.st_mode))
        fail(name, notRegularReason(status.st_mode));
}

int openForReading(const std::string& name) {
    // O_NONBLOCK keeps open() from hanging should the name have become a FIFO since stat().
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        fail(name, systemReason());
    return fd;
}

struct Decoding {
    SampleFormat format;
    int bits; // significant bits within the Int16/Int32 container
};

// The integer encodings libsndfile decodes, by the bits they hold.
constexpr int kEightBit[] = {SF_FORMAT_PCM_S8, SF_FORMAT_PCM_U8, SF_FORMAT_DPCM_8};
constexpr int kSixteenBit[] = {
    SF_FORMAT_PCM_16,       SF_FORMAT_ULAW,         SF_FORMAT_ALAW,      SF_FORMAT_IMA_ADPCM,
    SF_FORMAT_MS_ADPCM,     SF_FORMAT_GSM610,       SF_FORMAT_VOX_ADPCM, SF_FORMAT_NMS_ADPCM_16,
    SF_FORMAT_NMS_ADPCM_24, SF_FORMAT_NMS_ADPCM_32, SF_FORMAT_G721_32,   SF_FORMAT_G723_24,
    SF_FORMAT_G723_40,      SF_FORMAT_DWVW_16,      SF_FORMAT_DPCM_16,   SF_FORMAT_ALAC_16};
constexpr int kTwentyFourBit[] = {SF_FORMAT_PCM_24, SF_FORMAT_DWVW_24, SF_FORMAT_ALAC_24};
constexpr int kThirtyTwoBit[] = {SF_FORMAT_PCM_32, SF_FORMAT_DWVW_N, SF_FORMAT_ALAC_32};

Decoding decodingFor(int subtype) {
    const auto among = [subtype](const auto& subtypes) {
        return std::find(std::begin(subtypes), std::end(subtypes), subtype) != std::end(subtypes);
    };
    if (among(kEightBit))
        return {SampleFormat::Int16, 8};
    if (subtype == SF_FORMAT_DWVW_12)
        return {SampleFormat::Int16, 12};
    if (among(kSixteenBit))
        return {SampleFormat::Int16, 16};
    if (subtype == SF_FORMAT_ALAC_20)
        return {SampleFormat::Int32, 20};
    if (among(kTwentyFourBit))
        return {SampleFormat::Int32, 24};
    if (among(kThirtyTwoBit))
        return {SampleFormat::Int32, 32};
    // Float, double, Vorbis, Opus, MPEG: decoded to float by libsndfile anyway.
    return {SampleFormat::Float32, 0};
}

// libsndfile's name of a major format or subtype, without the bracketed long form:
// "WAV (Microsoft)" becomes "WAV".
std::string formatName(int format) {
    SF_FORMAT_INFO info{};
    info.format = format;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || info.name == nullptr)
        return "unknown";
    std::string name = info.name;
    return name.substr(0, name.find(" ("));
}

// libsndfile reads a file that was cut short (a copy that did not finish) as far as it goes,
// and only its log tells that the header announced more: "data : 96000 (should be 200)".
// Lengths from a writer that could not seek back to fill them in ("unknown": 0xFFFFFFFF,
// 0x7FFFF000 and the like) are no sign of damage.
void refuseIfCutShort(SndfileHandle& file, const std::string& name) {
    constexpr std::uintmax_t kLengthLeftOpen = 0x7FFF0000;
    std::string log(16384, '\0');
    sf_command(file.rawHandle(), SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
    log.resize(std::min(log.find('\0'), log.size()));
    for (std::size_t start = 0; start < log.size();) {
        const std::size_t end = std::min(log.find('\n', start), log.size());
        const std::string line = log.substr(start, end - start);
        start = end + 1;
        std::uintmax_t announced = 0;
        std::uintmax_t held = 0;
        char label[16] = {};
        // WAV's "data", AIFF's "SSND", AU's "Data Size": the chunk that holds the samples.
        if (std::sscanf(line.c_str(), " %15[A-Za-z ] : %" SCNuMAX " (should be %" SCNuMAX ")",
                        label, &announced, &held) != 3)
            continue;
        std::string chunk = label;
        chunk.erase(chunk.find_last_not_of(' ') + 1);
        if ((chunk == "data" || chunk == "SSND" || chunk == "Data Size") && announced > held &&
            announced < kLengthLeftOpen)
            fail(name, "the file is cut short: its sound data should be " +
                           std::to_string(announced) + " bytes long, the file holds " +
                           std::to_string(held));
    }
}

template <typename T> std::vector<T> readAll(SndfileHandle& file, const std::string& name) {
    // Chunks of about 64 k samples whatever the channel count: libsndfile zero-fills a read
    // past a damaged file's end, and some decoders do so one system call per sample, so a
    // frame-counted chunk of a many-channel file could take minutes and hundreds of MB.
    constexpr sf_count_t kChunkSamples = sf_count_t{1} << 16;
    const sf_count_t kChunkFrames = std::max<sf_count_t>(1, kChunkSamples / file.channels());
    const auto channels = static_cast<std::size_t>(file.channels());
    std::vector<T> samples;
    // The header's frame count is only a hint: a damaged file may claim far more than it holds.
    constexpr sf_count_t kMostReserved = sf_count_t{1} << 20;
    const auto expected = std::min<sf_count_t>(
        std::clamp<sf_count_t>(file.frames(), 0, kMostReserved) * file.channels(), kMostReserved);
    samples.reserve(static_cast<std::size_t>(expected));
    for (;;) {
        const std::size_t done = samples.size();
        samples.resize(done + static_cast<std::size_t>(kChunkFrames) * channels);
        const sf_count_t got = file.readf(samples.data() + done, kChunkFrames);
        samples.resize(done + static_cast<std::size_t>(std::max<sf_count_t>(got, 0)) * channels);
        if (got < kChunkFrames)
            break;
    }
    if (file.error() != SF_ERR_NO_ERROR)
        fail(name, file.strError());
    return samples;
}

template <typename T> SoundLevel levelOf(const std::vector<T>& samples, int bits) {
    SoundLevel level;
    if constexpr (std::is_floating_point_v<T>) {
        for (const T sample : samples) {
            const double magnitude = std::fabs(static_cast<double>(sample));
            level.peak = std::max(level.peak, magnitude);
            level.clippedSamples += magnitude >= 1.0;
        }
    } else {
        // Integer samples are left-justified: a file of `bits` bits reaches full scale at
        // the largest value whose unused low bits are zero.
        constexpr int kContainerBits = std::numeric_limits<T>::digits + 1;
        const std::int64_t lowest = std::numeric_limits<T>::min();
        const std::int64_t highest = ((std::int64_t{1} << (bits - 1)) - 1)
                                     << (kContainerBits - bits);
        std::int64_t largest = 0;
        for (const T sample : samples) {
            const std::int64_t value = sample;
            largest = std::max(largest, value < 0 ? -value : value);
            level.clippedSamples += value <= lowest || value >= highest;
        }
        level.peak = static_cast<double>(largest) / -static_cast<double>(lowest);
    }
    return level;
}

} // namespace

std::size_t bytesPerSample(SampleFormat format) {
    switch (format) {
    case SampleFormat::Int16:
        return sizeof(std::int16_t);
    case SampleFormat::Int32:
        return sizeof(std::int32_t);
    case SampleFormat::Float32:
        return sizeof(float);
    }
    return 0;
}

SoundFile SoundFile::read(const std::string& name) {
    if (name.empty())
        fail(name, "no file name given");
    struct stat status {};
    refuseUnlessRegular(name, ::stat(name.c_str(), &status), status);
    const Descriptor fd(openForReading(name));
    refuseUnlessRegular(name, ::fstat(fd.get(), &status), status);
    // libsndfile would say "Format not recognised.", which sends one looking for a codec.
    if (status.st_size == 0)
        fail(name, "the file is empty");
    SndfileHandle file(fd.get(), false);
    if (file.error() != SF_ERR_NO_ERROR)
        fail(name, file.strError());
    refuseIfCutShort(file, name);

    SoundFile sound;
    sound.m_rate = file.samplerate();
    sound.m_channels = file.channels();
    const int subtype = file.format() & SF_FORMAT_SUBMASK;
    sound.m_formatDescription =
        formatName(file.format() & SF_FORMAT_TYPEMASK) + ", " + formatName(subtype);
    const Decoding decoding = decodingFor(subtype);
    sound.m_bits = decoding.bits;
    try {
        switch (decoding.format) {
        case SampleFormat::Int16:
            sound.m_samples = readAll<std::int16_t>(file, name);
            break;
        case SampleFormat::Int32:
            sound.m_samples = readAll<std::int32_t>(file, name);
            break;
        case SampleFormat::Float32:
            sound.m_samples = readAll<float>(file, name);
            break;
        }
    } catch (const std::bad_alloc&) {
        fail(name, "it is too long to hold in memory");
    }
    const std::size_t samples =
        std::visit([](const auto& values) { return values.size(); }, sound.m_samples);
    sound.m_frames =
        static_cast<std::int64_t>(samples / static_cast<std::size_t>(sound.m_channels));
    if (sound.m_frames == 0)
        fail(name, "the file holds no samples");
    return sound;
}

std::chrono::duration<double> SoundFile::length() const {
    return std::chrono::duration<double>(static_cast<double>(m_frames) / m_rate);
}

SampleFormat SoundFile::sampleFormat() const {
    if (std::holds_alternative<std::vector<std::int16_t>>(m_samples))
        return SampleFormat::Int16;
    if (std::holds_alternative<std::vector<std::int32_t>>(m_samples))
        return SampleFormat::Int32;
    return SampleFormat::Float32;
}

const void* SoundFile::data() const {
    return std::visit([](const auto& values) -> const void* { return values.data(); }, m_samples);
}

std::size_t SoundFile::bytesPerFrame() const {
    return bytesPerSample(sampleFormat()) * static_cast<std::size_t>(m_channels);
}

void SoundFile::widenTo(SampleFormat format) {
    if (format == sampleFormat())
        return;
    std::visit(
        [this, format](const auto& values) {
            using From = typename std::decay_t<decltype(values)>::value_type;
            if constexpr (std::is_integral_v<From>) {
                constexpr int kFromBits = std::numeric_limits<From>::digits + 1;
                if (format == SampleFormat::Int32) {
                    std::vector<std::int32_t> wide(values.size());
                    for (std::size_t i = 0; i < values.size(); ++i)
                        wide[i] = static_cast<std::int32_t>(values[i]) * (1 << (32 - kFromBits));
                    m_samples = std::move(wide);
                } else {
                    // Exact for up to 24 significant bits: a float's mantissa holds them.
                    constexpr float kFullScale =
                        -static_cast<float>(std::numeric_limits<From>::min());
                    std::vector<float> wide(values.size());
                    for (std::size_t i = 0; i < values.size(); ++i)
                        wide[i] = static_cast<float>(values[i]) / kFullScale;
                    m_samples = std::move(wide);
                }
            }
        },
        m_samples);
}

SoundLevel SoundFile::level() const {
    return std::visit([this](const auto& values) { return levelOf(values, m_bits); }, m_samples);
}

} // namespace sonmira::media
