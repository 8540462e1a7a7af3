// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/decoder/SoundFile.h"
#include "media/Player.h"
#include "tests/audio/TestSounds.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <string>
#include <variant>

namespace sonmira::media {
namespace {

using testaudio::writeSound;
using testing::TempFolder;

// Test samples, `count` of them, in the type a format is written and read back in.
SoundFile::Samples shorts(std::size_t count) {
    // Written and read back as 16-bit integers, so the noise itself is what every 16-bit row
    // expects to get back.
    return testaudio::noise(count, 7, 30000);
}

// 8-bit files hold the top byte of a 16-bit sample.
SoundFile::Samples topBytes(std::size_t count) {
    std::vector<std::int16_t> values = testaudio::noise(count, 7, 30000);
    // Clearing the low byte keeps only what an 8-bit file can hold, so the round trip is exact:
    // 0x1234 becomes 0x1200, and -1 (0xffff) becomes 0xff00, which is -256.
    for (std::int16_t& value : values)
        value = static_cast<std::int16_t>(value & ~0xff);
    return values;
}

// 24-bit files come back left-justified in 32 bits, so their low byte is zero; 32-bit
// samples here use the low bits too.
SoundFile::Samples ints(std::size_t count, int shift) {
    std::vector<std::int32_t> values;
    for (const std::int16_t value : testaudio::noise(count, 7, 30000))
        values.push_back(value * (1 << shift) + (shift == 16 ? 0 : value));
    return values;
}
SoundFile::Samples leftJustified24(std::size_t count) {
    return ints(count, 16);
}
SoundFile::Samples full32(std::size_t count) {
    return ints(count, 15);
}

SoundFile::Samples floats(std::size_t count) {
    std::vector<float> values;
    for (const std::int16_t value : testaudio::noise(count, 7, 30000))
        values.push_back(static_cast<float>(value) / 32768);
    return values;
}

// One row per format: `format` is the libsndfile format written, `file` the name inside the
// temporary folder, and `expectedFormat` and `description` what SoundFile must report after
// reading it.
struct DecodeCase {
    const char* name;
    const char* file;
    int format;
    int channels;
    int rate;
    SampleFormat expectedFormat;
    const char* description;
    // The samples written, which must read back bit for bit.
    SoundFile::Samples (*samples)(std::size_t count);
};

// Googletest prints a failing parameter through this overload; printing only the name keeps the
// sample buffer and the function pointer out of the message.
void PrintTo(const DecodeCase& c, std::ostream* out) {
    *out << c.name;
}

class SoundFileDecodes : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(SoundFileDecodes, EverySampleAsWritten) {
    const DecodeCase& c = GetParam();
    const TempFolder folder;
    const std::string path = folder / c.file;
    // The count is in samples, interleaved across channels, so every row writes 1000 frames: a
    // stereo row writes 2000 samples.
    const SoundFile::Samples written = c.samples(1000 * static_cast<std::size_t>(c.channels));
    // Visiting hands writeSound the vector type the variant actually holds, so each format is
    // written from its own sample type.
    std::visit([&](const auto& values) { writeSound(path, c.rate, c.channels, c.format, values); },
               written);

    const SoundFile sound = SoundFile::read(path);

    EXPECT_EQ(sound.rate(), c.rate);
    EXPECT_EQ(sound.channels(), c.channels);
    EXPECT_EQ(sound.frames(), 1000);
    // The length is frames divided by rate: at 48000 Hz, 1000 frames last about 0.0208 s.
    EXPECT_DOUBLE_EQ(sound.length().count(), 1000.0 / c.rate);
    EXPECT_EQ(sound.sampleFormat(), c.expectedFormat);
    EXPECT_EQ(sound.formatDescription(), c.description);
    EXPECT_EQ(sound.bytesPerFrame(),
              bytesPerSample(c.expectedFormat) * static_cast<std::size_t>(c.channels));
    // Comparing the variants checks the held type as well as every value, so a sound read back in
    // a different type fails even if the numbers match.
    EXPECT_TRUE(sound.samples() == written);
}

// The name generator makes each row's name its test name, so the names must be unique. The
// unsigned 8-bit row reads back as Int16, holding the top bytes written by topBytes.
INSTANTIATE_TEST_SUITE_P(
    Formats, SoundFileDecodes,
    ::testing::Values(DecodeCase{"Wav16Mono", "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000,
                                 SampleFormat::Int16, "WAV, Signed 16 bit PCM", shorts},
                      DecodeCase{"Wav16Stereo", "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100,
                                 SampleFormat::Int16, "WAV, Signed 16 bit PCM", shorts},
                      DecodeCase{"Wav8Unsigned", "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1,
                                 22050, SampleFormat::Int16, "WAV, Unsigned 8 bit PCM", topBytes},
                      DecodeCase{"Wav24", "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 96000,
                                 SampleFormat::Int32, "WAV, Signed 24 bit PCM", leftJustified24},
                      DecodeCase{"Wav32", "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 1, 48000,
                                 SampleFormat::Int32, "WAV, Signed 32 bit PCM", full32},
                      DecodeCase{"WavFloat", "a.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000,
                                 SampleFormat::Float32, "WAV, 32 bit float", floats},
                      DecodeCase{"Flac16", "a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 48000,
                                 SampleFormat::Int16, "FLAC, Signed 16 bit PCM", shorts},
                      DecodeCase{"Flac24Stereo", "a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2,
                                 48000, SampleFormat::Int32, "FLAC, Signed 24 bit PCM",
                                 leftJustified24},
                      DecodeCase{"Aiff16", "a.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 44100,
                                 SampleFormat::Int16, "AIFF, Signed 16 bit PCM", shorts},
                      // Named after what it is, not its ending: libsndfile reads the header.
                      DecodeCase{"AiffNamedWav", "aiff.wav", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1,
                                 48000, SampleFormat::Int32, "AIFF, Signed 24 bit PCM",
                                 leftJustified24}),
    [](const ::testing::TestParamInfo<DecodeCase>& row) { return row.param.name; });

TEST(SoundFileDecodesLossy, OggVorbisAsFloat) {
    const TempFolder folder;
    const std::string path = folder / "a.ogg";
    // Vorbis is lossy, so this test compares no samples and only checks the peak within a
    // tolerance.
    writeSound(path, 48000, 2, SF_FORMAT_OGG | SF_FORMAT_VORBIS,
               testaudio::sine(48000, 2, 440, 0.5));

    const SoundFile sound = SoundFile::read(path);

    EXPECT_EQ(sound.sampleFormat(), SampleFormat::Float32);
    EXPECT_EQ(sound.formatDescription(), "OGG, Vorbis");
    EXPECT_EQ(sound.channels(), 2);
    EXPECT_EQ(sound.frames(), 24000);
    EXPECT_NEAR(sound.level().peak, 0.5, 0.05);
}

// The files the decoder refuses, and their messages, are rows of the broken-sound table in
// tests/badinput, which runs each through the decoder and the real player alike.

struct LevelCase {
    const char* name;
    int format;
    SoundFile::Samples samples;
    double peak;
    std::int64_t clipped;
};

void PrintTo(const LevelCase& c, std::ostream* out) {
    *out << c.name;
}

class SoundFileLevel : public ::testing::TestWithParam<LevelCase> {};

// Each row writes one mono 48 kHz WAV and reads back only its level.
TEST_P(SoundFileLevel, PeakAndClippedSamples) {
    const LevelCase& c = GetParam();
    const TempFolder folder;
    const std::string path = folder / "level.wav";
    std::visit([&](const auto& samples) { writeSound(path, 48000, 1, c.format, samples); },
               c.samples);

    const SoundLevel level = SoundFile::read(path).level();

    EXPECT_DOUBLE_EQ(level.peak, c.peak);
    EXPECT_EQ(level.clippedSamples, c.clipped);
}

// Quiet16 peaks at 8192 / 32768 = 0.25 with nothing clipped. In the 8-bit row, 0x7f00 and -0x8000
// are both extremes of the byte, giving 2 clipped. In the 24-bit row, only 0x7fffff00 counts, not
// 0x7ffffe00, and the peak is it over 2^31. For floats the peak is the magnitude 1.5, and both
// -1.5 and 1.0 count as clipped.
INSTANTIATE_TEST_SUITE_P(
    Levels, SoundFileLevel,
    ::testing::Values(LevelCase{"FullScaleRamp16", SF_FORMAT_PCM_16 | SF_FORMAT_WAV,
                                testaudio::ramp(-32768, 32767), 1.0, 2},
                      LevelCase{"Quiet16", SF_FORMAT_PCM_16 | SF_FORMAT_WAV,
                                std::vector<std::int16_t>{100, -8192, 300}, 0.25, 0},
                      LevelCase{"FullScale8Bit", SF_FORMAT_PCM_U8 | SF_FORMAT_WAV,
                                std::vector<std::int16_t>{0x7f00, -0x8000, 0x1000}, 1.0, 2},
                      LevelCase{"FullScale24Bit", SF_FORMAT_PCM_24 | SF_FORMAT_WAV,
                                std::vector<std::int32_t>{0x7fffff00, 0x7ffffe00, 0},
                                0x7fffff00 / 2147483648.0, 1},
                      LevelCase{"FloatBeyondFullScale", SF_FORMAT_FLOAT | SF_FORMAT_WAV,
                                std::vector<float>{0.5f, -1.5f, 1.0f}, 1.5, 2}),
    [](const ::testing::TestParamInfo<LevelCase>& row) { return row.param.name; });

// A sound moved into a wider sample type for a stream that also plays wider sounds: every
// sample keeps its value, full scale included.
struct WidenCase {
    const char* name;
    int format;
    SoundFile::Samples written;
    SampleFormat to;
    SoundFile::Samples widened;
};

void PrintTo(const WidenCase& c, std::ostream* out) {
    *out << c.name;
}

class SoundFileWiden : public ::testing::TestWithParam<WidenCase> {};

TEST_P(SoundFileWiden, KeepsEverySampleValue) {
    const WidenCase& c = GetParam();
    const TempFolder folder;
    const std::string path = folder / "widen.wav";
    std::visit([&](const auto& samples) { writeSound(path, 48000, 1, c.format, samples); },
               c.written);
    SoundFile sound = SoundFile::read(path);

    // Widening runs in place on a sound already read; the checks then look at the type and the
    // samples it holds afterwards.
    sound.widenTo(c.to);

    EXPECT_EQ(sound.sampleFormat(), c.to);
    EXPECT_EQ(sound.samples(), c.widened);
}

// A 16-bit sample widens to Int32 by times 65536: -1 gives -65536 and 32767 gives 2147418112. In
// the 24-bit row, 256 is a left-justified 1 and becomes 1/2^23. The minimum is written as
// -2147483647 - 1 because the literal 2147483648 has no int type.
INSTANTIATE_TEST_SUITE_P(
    Types, SoundFileWiden,
    ::testing::Values(
        WidenCase{"SixteenBitToInt32", SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                  std::vector<std::int16_t>{-32768, -1, 0, 1, 32767}, SampleFormat::Int32,
                  std::vector<std::int32_t>{-2147483647 - 1, -65536, 0, 65536, 2147418112}},
        WidenCase{"SixteenBitToFloat", SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                  std::vector<std::int16_t>{-32768, -1, 0, 1, 32767}, SampleFormat::Float32,
                  std::vector<float>{-1.0f, -1.0f / 32768, 0.0f, 1.0f / 32768, 32767.0f / 32768}},
        WidenCase{"TwentyFourBitToFloat", SF_FORMAT_WAV | SF_FORMAT_PCM_24,
                  std::vector<std::int32_t>{-2147483647 - 1, 256, 0x7fffff00},
                  SampleFormat::Float32,
                  std::vector<float>{-1.0f, 1.0f / 8388608, 8388607.0f / 8388608}},
        WidenCase{"SameTypeUnchanged", SF_FORMAT_WAV | SF_FORMAT_PCM_24,
                  std::vector<std::int32_t>{256, -512}, SampleFormat::Int32,
                  std::vector<std::int32_t>{256, -512}}),
    [](const ::testing::TestParamInfo<WidenCase>& row) { return row.param.name; });

} // namespace
} // namespace sonmira::media
