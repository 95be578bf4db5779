// The painter canvas on an image: where figures, texts and pictures land.
#include "platform/ui/toolkit.h"
#include "platform/ui/ui_application.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

// A white image drawn on through a canvas.
struct Page {
    QImage image{120, 80, QImage::Format_RGB32};
    Page()
    {
        // Qt needs an application object before it can draw text, so this comes ahead of any
        // painting.
        ensureUiApplication();
        // A new QImage holds undefined pixels, and inked() counts whatever is not white.
        image.fill(Qt::white);
    }
    void draw(const std::function<void(TCanvas&)>& steps)
    {
        // The painter lives only for this call, so painting has ended before at() or inked() reads
        // the image.
        QPainter painter(&image);
        TPainterCanvas canvas(painter);
        steps(canvas);
    }
    QColor at(int x, int y) const { return image.pixelColor(x, y); }
    // The box around every pixel that is not white.
    QRect inked() const
    {
        // Starts as a null rectangle, which a union ignores. The result stays null if nothing was
        // drawn, and white drawing does not count.
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) != Qt::white)
                    box |= QRect(x, y, 1, 1);
        return box;
    }
};

TEST(Canvas, FiguresKeepInsideTheirBox)
{
    Page page;
    page.draw([](TCanvas& c) {
        c.pen = TPen{clBlack, 1, psSolid};
        c.brush = TBrush{clRed, bsSolid};
        // The right and bottom edges are exclusive: 10 to 30 across and 10 to 20 down end at pixel
        // (29, 19).
        c.rectangle(10, 10, 30, 20);
    });
    EXPECT_EQ(page.inked(), QRect(QPoint(10, 10), QPoint(29, 19)));
    EXPECT_EQ(page.at(10, 10), QColor(Qt::black));
    EXPECT_EQ(page.at(29, 19), QColor(Qt::black));
    EXPECT_EQ(page.at(15, 15), QColor(Qt::red));

    Page filled;
    filled.draw([](TCanvas& c) {
        c.brush = TBrush{rgbColor(255, 215, 255), bsSolid};
        c.fillRect(TRect{0, 0, 50, 10});
        // A clear brush must paint nothing, so the second box, from row 20 down, adds nothing to
        // the inked area.
        c.brush.style = bsClear;
        c.fillRect(TRect{0, 20, 50, 30});
    });
    EXPECT_EQ(filled.inked(), QRect(0, 0, 50, 10));
    EXPECT_EQ(filled.at(49, 9), QColor(255, 215, 255));

    Page round;
    round.draw([](TCanvas& c) {
        c.ellipse(0, 0, 40, 40);
        c.pen.color = clBlue;
        c.line(50, 5, 90, 5);
    });
    // The circle has its centre at (20, 20) and a radius of 20, while (1, 1) lies about 27 pixels
    // away.
    EXPECT_EQ(round.at(1, 1), QColor(Qt::white));  // outside the circle
    EXPECT_EQ(round.at(20, 20), QColor(Qt::white));  // the default brush is white
    EXPECT_EQ(round.at(70, 5), QColor(Qt::blue));
}

TEST(Canvas, TextStartsAtItsTopLeftCornerInTheFontColour)
{
    Page page;
    double width = 0, height = 0;
    page.draw([&](TCanvas& c) {
        c.font.name = "新細明體";
        c.font.height = 16;
        c.font.color = clRed;
        // Measured after the font is set, because the size depends on it. The ink is then held
        // against these measures and not against fixed glyph shapes.
        width = c.textWidth("洗衣");
        height = c.textHeight("洗衣");
        c.textOut(30, 20, "洗衣");
    });
    QRect ink = page.inked();
    EXPECT_GE(ink.left(), 30);
    EXPECT_GE(ink.top(), 20);
    EXPECT_LE(ink.right(), 30 + width);
    EXPECT_LE(ink.bottom(), 20 + height);
    // The nominal width is 32, and the lower limit leaves room for a narrower face.
    EXPECT_GT(width, 24);  // two characters of 16 pixels
    EXPECT_GE(height, 16);
    bool red = false;
    // Smoothed glyph edges blend red with white, so one strongly red pixel is enough. White fails
    // the test because its green is 255.
    for (int x = ink.left(); x <= ink.right(); ++x)
        for (int y = ink.top(); y <= ink.bottom(); ++y)
            red |= page.at(x, y).red() > 200 && page.at(x, y).green() < 60;
    EXPECT_TRUE(red);
}

TEST(Canvas, APictureIsScaledIntoItsBox)
{
    QImage two(2, 1, QImage::Format_RGB32);
    two.setPixelColor(0, 0, Qt::red);
    two.setPixelColor(1, 0, Qt::blue);
    TPicture picture;
    picture.setImage(two);
    Page page;
    // The box is 40 pixels wide, so each source pixel covers about 20 columns and the colours meet
    // near x = 40. The samples at 22 and 57 stay clear of that seam, where scaling may mix them.
    page.draw([&](TCanvas& c) { c.drawPicture(20, 10, 60, 30, picture); });
    EXPECT_EQ(page.inked(), QRect(QPoint(20, 10), QPoint(59, 29)));
    EXPECT_EQ(page.at(22, 20).red(), 255);
    EXPECT_EQ(page.at(57, 20).blue(), 255);
}

}  // namespace
