// Picture controls: where each draw mode puts a picture (checked on the pixels of a grab, over a
// patterned parent that must show through), the button's states, and the shared tooltip.

#include "TestSupport.h"
#include "imaging/ImageOps.h"
#include "ui/LoadingOverlay.h"
#include "ui/PngControl.h"

#include <QApplication>
#include <QBuffer>
#include <QMovie>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A parent painted in a checker pattern, so a grab shows where the picture is transparent.
class Checkered : public QWidget {
public:
    using QWidget::QWidget;
    // 4×4 squares alternate black and white by the parity of (x+y)/4: at (0,0) it is 0, black, and
    // at (4,0) it is 1, white. Neither colour is pure red, so redArea finds only picture pixels.
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        for (int y = 0; y < height(); y += 4)
            for (int x = 0; x < width(); x += 4)
                painter.fillRect(x, y, 4, 4, ((x + y) / 4) % 2 ? Qt::white : Qt::black);
    }
};

// An opaque fill of the given colour in ARGB32, used both as pictures to draw and as a source to
// encode.
QImage solid(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Encodes the image as PNG into an in-memory buffer and returns the bytes as a std::string.
std::string pngBytes(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// The bounding box of the pure-red pixels of a grab.
QRect redArea(const QImage &grab) {
    // A null QRect united with a 1×1 rect gives that rect, so the first red pixel starts the box
    // and each later one grows it. A grab with no red gives a null rect.
    QRect area;
    for (int y = 0; y < grab.height(); ++y)
        for (int x = 0; x < grab.width(); ++x)
            if (grab.pixelColor(x, y) == QColor(Qt::red))
                area |= QRect(x, y, 1, 1);
    return area;
}

// Mode 1 stretches over the whole control, mode 0 draws at natural size from the top-left, and
// mode 2 centres the picture. A smaller picture keeps its size: 35×34 in 162×230 lands at
// x=(162−35)/2=63 and y=(230−34)/2=98. A larger one scales down with its aspect kept: 400×100 in
// 200×200 becomes 200×50 at y=75.
TEST(PngControl, DrawModesPlaceThePicture) {
    struct Case {
        QSize picture, control;
        int mode;
        QRect drawn;
    } cases[] = {
        {{35, 34}, {162, 230}, 1, {0, 0, 162, 230}},
        {{35, 34}, {162, 230}, 2, {63, 98, 35, 34}},
        {{35, 34}, {162, 230}, 0, {0, 0, 35, 34}},
        {{400, 100}, {200, 200}, 2, {0, 75, 200, 50}},
        {{100, 400}, {200, 200}, 2, {75, 0, 50, 200}},
    };
    for (const Case &c : cases) {
        // pngDrawRect is checked on its own first, then the same rect is looked for in the grabbed
        // pixels.
        EXPECT_EQ(ui::pngDrawRect(c.picture, c.control, c.mode), c.drawn) << c.mode;
        Checkered parent;
        // The parent is 20 pixels larger each way and the box sits at (10,10). That leaves a
        // 10-pixel ring of pattern round the control and shifts the expected rect by (10,10).
        parent.resize(c.control + QSize(20, 20));
        auto *box = new QWidget(&parent);
        box->setGeometry(QRect(QPoint(10, 10), c.control));
        ui::PngPictureBox picture;
        // attach binds to an existing widget, which keeps its parent and geometry.
        ASSERT_TRUE(picture.attach(box));
        picture.setBackType(c.mode);
        picture.setImage(solid(c.picture.width(), c.picture.height(), Qt::red));
        parent.show();
        const QImage grab = parent.grab().toImage();
        EXPECT_EQ(redArea(grab), c.drawn.translated(10, 10)) << c.mode;
        // Beside the picture the parent's pattern shows through.
        const QPoint outside = c.drawn.contains(0, 0) ? QPoint(5, 5) : QPoint(11, 11);
        EXPECT_NE(grab.pixelColor(outside), QColor(Qt::red));
    }
    // With no widget to bind to, attach fails.
    ui::PngPictureBox unbound;
    EXPECT_FALSE(unbound.attach(nullptr));
}

TEST(PngControl, ButtonStatesFollowTheMouse) {
    QWidget parent;
    parent.resize(120, 120);
    auto *button = new QPushButton(QStringLiteral("播放"), &parent);
    button->setGeometry(30, 30, 54, 54);
    ui::PngButton png;
    ASSERT_TRUE(png.attach(button));
    // The three pictures serve states 0, 1 and 2; the pressed one is red like the normal one,
    // which the check after the press relies on.
    png.setStateImages(solid(54, 54, Qt::red), solid(54, 54, Qt::green), solid(54, 54, Qt::red));
    png.setBackType(ui::PngStretch);
    parent.show();
    // (27,27) is the centre of the 54×54 button, inside the stretched picture whatever the state.
    auto shownColour = [&] { return button->grab().toImage().pixelColor(27, 27); };
    // The draw-state property reads 0 normal, 1 hover, 2 pressed and 3 disabled, as the checks
    // below step through.
    auto state = [&] { return button->property(ui::kPngDrawStateProperty).toInt(); };
    EXPECT_EQ(shownColour(), QColor(Qt::red));

    QTest::mouseMove(button, QPoint(27, 27));
    // After the mouse is moved, an Enter event is sent directly to the button; on it the binding
    // moves to state 1.
    QEnterEvent enter(QPointF(27, 27), QPointF(27, 27), button->mapToGlobal(QPointF(27, 27)));
    QApplication::sendEvent(button, &enter);
    EXPECT_EQ(state(), 1);
    EXPECT_EQ(shownColour(), QColor(Qt::green));
    // Pressing gives state 2, and releasing then sending Leave brings it back to 0.
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(27, 27));
    EXPECT_EQ(state(), 2);
    EXPECT_EQ(shownColour(), QColor(Qt::red)); // the pressed picture is the normal one
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(27, 27));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(shownColour(), QColor(Qt::red));

    // Disabled without a disabled picture: the normal one.
    button->setEnabled(false);
    // Disabling moves to state 3, and with no disabled picture given the normal red one is drawn.
    EXPECT_EQ(state(), 3);
    EXPECT_EQ(shownColour(), QColor(Qt::red));

    // One tooltip, its text changed by a second call.
    png.setToolTip(QStringLiteral("点击播放"));
    png.setToolTip(QStringLiteral("再次播放"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("再次播放"));
    // The property still reads 1 after two calls, so the second call changed only the text.
    EXPECT_EQ(png.getProperty(ui::kPngToolTipProperty).toInt(), 1);
}

TEST(PngControl, MoveWindowKeepsWhatIsNotGiven) {
    QWidget parent;
    auto *box = new QWidget(&parent);
    box->setGeometry(10, 20, 30, 40);
    ui::PngPictureBox png;
    ASSERT_TRUE(png.attach(box));
    // Empty optionals keep the current value: x and y stay at 10 and 20 while the size becomes
    // 54×54. Then only y is given, and it alone becomes 88.
    png.moveWindow({}, {}, 54, 54);
    EXPECT_EQ(box->geometry(), QRect(10, 20, 54, 54));
    png.moveWindow({}, 88);
    EXPECT_EQ(box->geometry(), QRect(10, 88, 54, 54));
    // A property never set reads as 0.
    EXPECT_EQ(png.getProperty("absent").toInt(), 0);
}

TEST(LoadingOverlay, PlaysAGifAndLetsGoOfItWhateverItHeld) {
    { ui::LoadingOverlay nothingGiven; } // destroyed without a picture
    std::string gif;
    // A red 24×16 PNG converted to GIF gives a valid picture to play.
    ASSERT_TRUE(imaging::convertImage(pngBytes(solid(24, 16, Qt::red)), imaging::FormatGif, {}, gif));
    ui::LoadingOverlay overlay;
    overlay.play(gif);
    ASSERT_NE(overlay.movie(), nullptr);
    EXPECT_TRUE(overlay.movie()->isValid());
    // The overlay takes the GIF's size.
    EXPECT_EQ(overlay.size(), QSize(24, 16));
    // Bytes that are not a picture still leave a movie in place, now invalid. The overlay is then
    // destroyed holding it, as the first one was destroyed holding nothing.
    overlay.play("not a picture");
    EXPECT_FALSE(overlay.movie()->isValid());
}

} // namespace
