/*
 * Tests the poster wall on the main window's movie page, using the MainWindowTest fixture: where
 * its 18 posters stand and what they show, the scroll bar's range and wheel steps, and how
 * building the wall treats another control's hover. Calling posterWall() builds the wall if the
 * page is not yet filled, as the last test relies on.
 */
#include "MainWindowFixture.h"

#include "app/Pictures.h"
#include "catalog/Catalog.h"
#include "ui/Controls.h"

#include <QCoreApplication>
#include <QWheelEvent>

namespace {

using PosterWallTest = MainWindowTest;

TEST_F(PosterWallTest, EighteenPostersInTwoColumns) {
    const ui::PosterWall *wall = window->posterWall();
    ASSERT_EQ(wall->posterFrames().size(), 18u);
    // Posters fill rows of two, left to right: odd n at x=16 and even n at x=196, each row 288
    // pixels below the last. Example: n=3 is row 1, at (16, 16+288) = (16, 304).
    for (int n = 1; n <= 18; ++n) {
        const QFrame *frame = wall->posterFrames()[n - 1];
        EXPECT_EQ(frame->parentWidget(), controls().posterSheet);
        EXPECT_EQ(frame->geometry(), QRect((n - 1) % 2 == 0 ? 16 : 196, 16 + 288 * ((n - 1) / 2), 164, 272)) << n;
        const ui::PictureBox *picture = wall->posterPictures()[n - 1];
        EXPECT_EQ(picture->geometry(), QRect(1, 1, 162, 230));
        // The tag is the 1-based poster number as text.
        EXPECT_EQ(picture->property("tag").toString(), QString::number(n));
        char name[32];
        // Poster files are numbered with two digits: n=7 gives posters/poster_07.jpg.
        std::snprintf(name, sizeof name, "posters/poster_%02d.jpg", n);
        EXPECT_EQ(picture->backgroundPictureBytes(), app::pictureBytes(name)) << n;
        // Captions come from the MovieTitles table, indexed by the same 1-based number.
        EXPECT_EQ(wall->posterCaptions()[n - 1]->text(), catalog::tables()[catalog::TableId::MovieTitles].value(n));
    }
    // Nine rows of 288 after the 16-pixel top margin: 16 + 9×288 = 2608.
    EXPECT_EQ(controls().posterSheet->height(), 2608);
    EXPECT_EQ(controls().posterScrollBar->maximum(), 2147);
    EXPECT_EQ(controls().posterScrollBar->value(), 0);
    // The overlay and its button wait, hidden, inside the template picture.
    EXPECT_EQ(controls().hoverOverlay->parentWidget(), controls().posterTemplatePicture);
    EXPECT_EQ(controls().hoverPlayButton->parentWidget(), controls().hoverOverlay);
    EXPECT_EQ(controls().hoverPlayButton->geometry(), QRect(54, 88, 54, 54));
}

TEST_F(PosterWallTest, WheelScrollsSixtyPixelsANotchWithinTheBar) {
    // Each notch is 120 units, sent straight to the scroll bar. A negative delta turns the wheel
    // towards the user.
    auto wheel = [&](int notches) {
        QWheelEvent event(QPointF(5, 5), controls().posterScrollBar->mapToGlobal(QPointF(5, 5)), QPoint(),
                          QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(controls().posterScrollBar, &event);
    };
    controls().seriesChoice->setCurrentIndex(1);
    emit controls().seriesChoice->activated(1);
    wheel(-1); // towards the user: down the wall
    // One notch moves the bar by 60, and the sheet moves up by the same amount.
    EXPECT_EQ(controls().posterScrollBar->value(), 60);
    EXPECT_EQ(controls().posterSheet->y(), -60);
    controls().posterScrollBar->setValue(2147);
    wheel(-1);
    // At the maximum, another downward notch leaves the value at 2147 rather than passing it.
    EXPECT_EQ(controls().posterScrollBar->value(), 2147);
    EXPECT_EQ(controls().posterSheet->y(), -2147);
    wheel(2);
    // Two notches up from 2147: 2147 − 2×60 = 2027.
    EXPECT_EQ(controls().posterScrollBar->value(), 2027);
}

// The wall is built in the background a moment after the start, perhaps while the mouse hovers the
// logo (or the preview bar): that hover is not the wall's to end.
TEST_F(PosterWallTest, BuildingTheWallLeavesAnotherControlsHoverAlone) {
    // The wall must not be built yet, so that the call below is the one that builds it.
    ASSERT_FALSE(window->moviePageFilled());
    emit controls().logo->mouseMoved(QPoint(5, 5));
    ASSERT_TRUE(state->hoverCapture);
    window->posterWall(); // builds the wall
    EXPECT_TRUE(state->hoverCapture);
    // The logo still holds the mouse grab after the build.
    EXPECT_EQ(QWidget::mouseGrabber(), controls().logo);
    emit controls().logo->mouseMoved(QPoint(300, 5));
    // Moving off the logo then releases both the capture and the grab.
    EXPECT_FALSE(state->hoverCapture);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

} // namespace
