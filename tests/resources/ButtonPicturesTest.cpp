// SPDX-License-Identifier: GPL-3.0-or-later
// The button pictures must reach a program that only links sonmira_resources:
// no Q_INIT_RESOURCE, no application object. QImage reads BMP without plugins.
#include <QFile>
#include <QImage>
#include <QRect>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

// Readable failures for the bounding-box checks.
void PrintTo(const QRect& r, std::ostream* os) {
    *os << "x " << r.left() << ".." << r.right() << ", y " << r.top() << ".." << r.bottom();
}

namespace {

// The expected facts of one button picture; path names a Qt resource, which QFile and QImage read
// without a file on disk.
struct Picture {
    std::string name;
    QString path;
    int width;
    int height;
    // Bounding boxes of the non-white pixels left and right of the middle column.
    QRect leftShape;
    QRect rightShape;
};

void PrintTo(const Picture& picture, std::ostream* os) {
    *os << picture.name;
}

// The boxes split at the middle column, x = 125 for a width of 250, so each left box must end
// below 125 and each right box start at or above it.
const std::vector<Picture> kPictures = {
    {"Same", ":/buttons/Same.bmp", 250, 208, QRect(QPoint(5, 54), QPoint(119, 162)),
     QRect(QPoint(130, 54), QPoint(244, 162))},
    {"Different", ":/buttons/Different.bmp", 250, 206, QRect(QPoint(3, 54), QPoint(116, 160)),
     QRect(QPoint(132, 56), QPoint(244, 160))},
};

// Background colour: shapeBounds counts every pixel not exactly this value as part of a shape,
// anti-aliased edges included.
constexpr QRgb kWhite = qRgb(255, 255, 255);
constexpr QRgb kBlue = qRgb(0, 0, 255);
constexpr QRgb kRed = qRgb(255, 0, 0);
constexpr QRgb kGreen = qRgb(0, 179, 0);

// A pixel of a picture that shows whether it is drawn right.
struct Pixel {
    std::string picture;
    int x;
    int y;
    QRgb colour;
    const char* what;
};

// Rows are matched to pictures by the name string, so a misspelt name silently drops its rows; the
// checked count in HasItsSizeAndColours catches a picture left with none.
const std::vector<Pixel> kPixels = {
    {"Same", 0, 207, kWhite, "the transparent colour"},
    {"Same", 62, 108, kBlue, "left circle's centre"},
    {"Same", 187, 108, kBlue, "right circle's centre"},
    {"Same", 5, 108, kRed, "left circle's outline"},
    {"Same", 244, 108, kRed, "right circle's outline"},
    {"Same", 124, 108, kWhite, "gap between the circles"},
    {"Different", 0, 205, kWhite, "the transparent colour"},
    {"Different", 59, 107, kRed, "circle's centre"},
    {"Different", 3, 107, kRed, "circle's left rim, red to the edge"},
    {"Different", 188, 108, kGreen, "square's centre"},
    {"Different", 132, 56, qRgb(0, 110, 0), "square's darker edge"},
    {"Different", 124, 108, kWhite, "gap between the shapes"},
};

// Unites a one-pixel rectangle for each non-white pixel in columns fromX to toX - 1 over all rows;
// the default QRect is null and uniting with a null rectangle gives the other one, so the result
// stays null when the strip is all white.
QRect shapeBounds(const QImage& image, int fromX, int toX) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = fromX; x < toX; ++x) {
            if (image.pixel(x, y) != kWhite) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

class ButtonPicture : public testing::TestWithParam<Picture> {};

TEST_P(ButtonPicture, IsA24BitBmp) {
    QFile file(GetParam().path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A BMP starts with "BM", and bits per pixel sit at byte offsets 28 and 29 of its headers, so
    // 30 bytes are enough.
    const QByteArray header = file.read(30);
    ASSERT_EQ(header.size(), 30);
    EXPECT_EQ(header.left(2), QByteArray("BM"));
    // The two bytes are little-endian: 0x18 then 0x00 gives 24.
    const int bitsPerPixel =
        static_cast<unsigned char>(header[28]) | static_cast<unsigned char>(header[29]) << 8;
    EXPECT_EQ(bitsPerPixel, 24);
}

TEST_P(ButtonPicture, HasItsSizeAndColours) {
    const Picture& picture = GetParam();
    const QImage image(picture.path);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), picture.width);
    EXPECT_EQ(image.height(), picture.height);
    int checked = 0;
    for (const Pixel& p : kPixels) {
        if (p.picture != picture.name)
            continue;
        EXPECT_EQ(image.pixel(p.x, p.y), p.colour) << p.what << " at " << p.x << "," << p.y;
        ++checked;
    }
    // Fails when no row of kPixels names this picture, instead of passing without a single colour
    // check.
    EXPECT_GT(checked, 0) << "no pixel listed for " << picture.name;
}

TEST_P(ButtonPicture, ShapesSpanTheirCoordinates) {
    const Picture& picture = GetParam();
    const QImage image(picture.path);
    ASSERT_FALSE(image.isNull());
    // With a width of 250 the left strip is columns 0 to 124 and the right one 125 to 249; column
    // 124 is listed white in kPixels, so no shape crosses the split.
    const int middle = image.width() / 2;
    EXPECT_EQ(shapeBounds(image, 0, middle), picture.leftShape);
    EXPECT_EQ(shapeBounds(image, middle, image.width()), picture.rightShape);
}

INSTANTIATE_TEST_SUITE_P(Buttons, ButtonPicture, testing::ValuesIn(kPictures),
                         [](const testing::TestParamInfo<Picture>& row) { return row.param.name; });

} // namespace
