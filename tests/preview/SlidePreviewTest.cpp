// The slide preview on the main window: the loader's outcomes and the hover over the bar.

#include "PreviewTest.h"

#include "Pictures.h"
#include "catalog/Catalog.h"
#include "imaging/PreviewFrames.h"
#include "net/HttpRequest.h"
#include "net/Services.h"
#include "ui/Controls.h"
#include "ui/SlidePreview.h"

#include <QImage>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <set>

namespace previewtest {
namespace {

using catalog::TableId;

// The share (in percent) of pixels of two same-sized pictures that differ clearly in some channel;
// 100 for pictures of different sizes. Decoding noise stays well below the threshold, the drawn
// digits of another frame do not.
double differingPixels(const QImage &a, const QImage &b) {
    if (a.size() != b.size() || a.isNull())
        return 100;
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    int differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row), q = y.pixel(column, row);
            const int most = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                       std::abs(qBlue(p) - qBlue(q))});
            differing += most > 48;
        }
    }
    return 100.0 * differing / (x.width() * x.height());
}

// Frame k as the simulator drew it: its cell of the sprite sheet.
QImage drawnFrame(int k) {
    const int sheet = (k - 1) / 100, index = (k - 1) % 100;
    const std::string jpeg = servicesim::spriteSheetJpeg(sheet);
    const QImage whole = QImage::fromData(reinterpret_cast<const uchar *>(jpeg.data()), static_cast<int>(jpeg.size()));
    return whole.copy((index % 10) * 160, (index / 10) * 90, 160, 90);
}

QImage decoded(const std::string &bytes) {
    return QImage::fromData(reinterpret_cast<const uchar *>(bytes.data()), static_cast<int>(bytes.size()));
}

class SlidePreviewTest : public PreviewTest {
protected:
    // Chooses Mandarin and clicks episode n, then waits for its preview to load.
    void previewEpisode(int n) {
        chooseAudio(1);
        clickRow(controls().tvList, n - 1);
        ASSERT_TRUE(waitForPreview());
    }
    void setDuration(int n, int seconds) {
        servicesim::Scenario scenario = sim().scenario();
        scenario.durations[mandarin(TableId::MandarinPptvIds, n)] = seconds;
        sim().setScenario(scenario);
    }
    std::string sheetPath(int n, int sheet) const {
        return imaging::spriteSheetPath(servicesim::spriteIdFor(mandarin(TableId::MandarinPptvIds, n)), sheet);
    }
    bool boxShown() const {
        return !controls().previewFrame->isHidden() && !controls().previewPicture->isHidden() &&
               !controls().previewPointer->isHidden();
    }
    bool boxHidden() const {
        return controls().previewFrame->isHidden() && controls().previewPicture->isHidden() &&
               controls().previewPointer->isHidden();
    }
};

TEST_P(SlidePreviewTest, DurationOf1440Gives239FramesFromThreeSheets) {
    previewEpisode(7);
    // Fetched together, they arrive in any order.
    std::vector<std::string> sheets = sheetPaths();
    std::sort(sheets.begin(), sheets.end());
    EXPECT_EQ(sheets, (std::vector<std::string>{sheetPath(7, 0), sheetPath(7, 1), sheetPath(7, 2)}));
    EXPECT_EQ(sim().requestsTo(net::kPptvPageHost).size(), 1u);
    EXPECT_EQ(controls().previewBar->maximum(), 239);
    EXPECT_TRUE(controls().previewBar->isEnabled());
    EXPECT_TRUE(window->slidePreview()->ready());
    ASSERT_EQ(window->slidePreview()->tiles()->size(), 239u);
    EXPECT_EQ(controls().previewState->text(), QStringLiteral("00:24:00"));
    EXPECT_EQ(ui::textColor(controls().previewState), ui::kPreviewReadyColor);
    EXPECT_EQ(controls().previewState->palette().color(QPalette::WindowText), QColor(0, 128, 128));

    // The frame sits 12 pixels above the bar, the picture 2 pixels inside it, the pointer below.
    EXPECT_EQ(controls().previewFrame->geometry(), QRect(345, 445 - 90 - 12, 164, 94));
    EXPECT_EQ(controls().previewPicture->geometry(), QRect(2, 2, 160, 90));
    EXPECT_EQ(controls().previewPointer->geometry(), QRect(345, 343 + 94 - 2, 164, 8));
    EXPECT_TRUE(boxHidden());
}

TEST_P(SlidePreviewTest, FailedLoadsEndDisabledAtPositionOne) {
    struct Case {
        const char *what;
        int duration;       // -1: no duration field
        std::set<int> missingSheets;
        int maximum;        // the bar's maximum afterwards
        int sheetsNeeded;   // sheets 0 to this one less are asked for: up to the one that ends the load
        int sheetsAtMost;   // sheets after that one may be on their way when it fails
    };
    const Case cases[] = {
        {"no duration field", -1, {}, 1000, 0, 0},
        {"sheet 1 missing", 1440, {1}, 239, 2, 3},
        {"too short", 11, {}, 1000, 0, 0},
        {"more than ten sheets", 6012, {}, 1001, 10, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sim().clearRequests();
        servicesim::Scenario scenario;
        scenario.durations[mandarin(TableId::MandarinPptvIds, 3)] = c.duration;
        scenario.missingSpriteSheets = c.missingSheets;
        sim().setScenario(scenario);
        previewEpisode(3);
        EXPECT_EQ(controls().previewState->text(), QStringLiteral("加载失败"));
        EXPECT_EQ(ui::textColor(controls().previewState), ui::kPreviewLoadingColor);
        EXPECT_FALSE(controls().previewBar->isEnabled());
        EXPECT_EQ(controls().previewBar->value(), 1);
        EXPECT_EQ(controls().previewBar->maximum(), c.maximum);
        EXPECT_FALSE(window->slidePreview()->ready());
        const std::vector<std::string> asked = sheetPaths();
        const std::set<std::string> distinct(asked.begin(), asked.end());
        EXPECT_EQ(distinct.size(), asked.size()) << "a sheet was fetched twice";
        std::set<std::string> allowed;
        for (int n = 0; n < c.sheetsAtMost; ++n)
            allowed.insert(sheetPath(3, n));
        for (int n = 0; n < c.sheetsNeeded; ++n)
            EXPECT_EQ(distinct.count(sheetPath(3, n)), 1u) << n;
        for (const std::string &path : asked)
            EXPECT_EQ(allowed.count(path), 1u) << path;
    }
}

// A show page or a sheet answered with a failing status is no page and no sheet, even when the
// bytes that come with it are the very page or picture: the load fails as it does for a missing one.
TEST_P(SlidePreviewTest, AnswersWithAFailingStatusAreFailuresWhateverTheirBytes) {
    const std::string pptvId = mandarin(TableId::MandarinPptvIds, 3);
    struct Case {
        const char *what;
        std::string_view host;
        std::string address; // of the answer given the failing status, with its real bytes
        int status;
    };
    const Case cases[] = {
        {"show page 500", net::kPptvPageHost,
         std::string(net::kPptvPageAddress) + imaging::showPagePath(pptvId), 500},
        {"sheet 1 404", net::kPptvImageHost, std::string(net::kPptvImageAddress) + sheetPath(3, 1), 404},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sim().clearResponses();
        setDuration(3, 1440);
        const net::PageResult real = net::httpRequest(c.address);
        ASSERT_TRUE(real.ok());
        const QUrl url(QString::fromStdString(c.address));
        sim().setResponse(c.host, url.path().toStdString(), {c.status, {}, real.body, "image/jpeg"});
        previewEpisode(3);
        EXPECT_EQ(controls().previewState->text(), "加载失败");
        EXPECT_FALSE(controls().previewBar->isEnabled());
        EXPECT_FALSE(window->slidePreview()->ready());
    }
}

TEST_P(SlidePreviewTest, FramesAreThoseOfTheSheetsTakenOneAfterAnother) {
    // The loader fetches several sheets at once and cuts each as it comes; what it shows must be
    // what taking the sheets one after another in order gives, a failed sheet in the middle
    // included: the frames before it only, and the load failed.
    struct Case {
        const char *what;
        int duration;
        std::set<int> missingSheets;
    };
    const Case cases[] = {
        {"all there", 3725, {}},               // 619 frames from 7 sheets
        {"sheet 3 of 7 missing", 3725, {3}},
        {"first sheet missing", 1440, {0}},
        {"last sheet missing", 1440, {2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        servicesim::Scenario scenario;
        scenario.durations[mandarin(TableId::MandarinPptvIds, 5)] = c.duration;
        scenario.missingSpriteSheets = c.missingSheets;
        sim().setScenario(scenario);
        previewEpisode(5);

        const int frames = imaging::frameCount(c.duration);
        imaging::PreviewSheets oneByOne(frames);
        for (int n = 0; n < oneByOne.sheetsWanted() && !oneByOne.decided(); ++n)
            oneByOne.add(n, net::httpRequest(std::string(net::kPptvImageAddress) + sheetPath(5, n)).body);
        const imaging::PreviewTiles expected = oneByOne.take();
        const bool success = expected.tiles.size() == static_cast<size_t>(frames);
        EXPECT_EQ(success, c.missingSheets.empty());
        // The frames of the sheets before the first missing one, and none after it.
        const int firstMissing = c.missingSheets.empty() ? imaging::kMaxSheets : *c.missingSheets.begin();
        EXPECT_EQ(expected.tiles.size(), static_cast<size_t>(std::min(frames, 100 * firstMissing)));

        EXPECT_EQ(window->slidePreview()->ready(), success);
        EXPECT_TRUE(*window->slidePreview()->tiles() == expected.tiles)
            << window->slidePreview()->tiles()->size() << " frames against " << expected.tiles.size();
        EXPECT_EQ(window->slidePreview()->tilesMaximum(), frames);
        EXPECT_EQ(controls().previewState->text(), success
                                                       ? QString::fromStdString(imaging::timeText(c.duration))
                                                       : QStringLiteral("加载失败"));
        EXPECT_EQ(controls().previewBar->isEnabled(), success);
        if (!success)
            EXPECT_EQ(controls().previewBar->value(), 1);
        else
            EXPECT_EQ(controls().previewPicture->geometry(), QRect(2, 2, static_cast<int>(expected.tileWidth),
                                                                   static_cast<int>(expected.tileHeight)));
    }
}

TEST_P(SlidePreviewTest, ASuccessAfterAFailureIsReadyAgain) {
    setDuration(3, -1);
    previewEpisode(3);
    ASSERT_FALSE(window->slidePreview()->ready());
    setDuration(4, 3725);
    clickRow(controls().tvList, 3);
    ASSERT_TRUE(waitForPreview());
    EXPECT_TRUE(window->slidePreview()->ready());
    EXPECT_EQ(controls().previewState->text(), QStringLiteral("01:02:05"));
    EXPECT_EQ(controls().previewBar->maximum(), 619);
}

TEST_P(SlidePreviewTest, HoverShowsTheFrameDrawnForThePosition) {
    previewEpisode(7);
    ASSERT_TRUE(window->slidePreview()->ready());
    ASSERT_EQ(controls().previewBar->geometry(), QRect(68, 445, 261, 13));
    const int y = barMiddleY();

    // Client x 198 on the 261-pixel bar at 68: trunc(239 / 261 * 130) = 119.
    moveMouseTo(198, y);
    EXPECT_TRUE(state->hoverCapture);
    EXPECT_EQ(QWidget::mouseGrabber(), controls().previewBar);
    EXPECT_TRUE(boxShown());
    EXPECT_EQ(controls().previewBar->value(), 119);
    EXPECT_EQ(controls().previewTime->text(), QStringLiteral("00:11:54"));
    EXPECT_EQ(controls().previewFrame->x(), static_cast<int>(198 - 164 / 2.0 - 4));
    EXPECT_EQ(controls().previewPointer->x(), controls().previewFrame->x() + 4);

    const std::string shown = controls().previewPicture->backgroundPictureBytes();
    ASSERT_EQ(shown.substr(0, 2), "BM");
    const QImage frame = decoded(shown);
    ASSERT_EQ(frame.size(), QSize(160, 90));
    // The simulator's frame 119 (sheet 1, index 19), not its neighbours: only decoding noise apart.
    EXPECT_LT(differingPixels(frame, drawnFrame(119)), 0.5);
    EXPECT_GT(differingPixels(frame, drawnFrame(118)), 1.0);
    EXPECT_GT(differingPixels(frame, drawnFrame(120)), 1.0);

    if (const char *folder = std::getenv("LYM_PREVIEW_SHOTS"))
        window->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/hover.png"));

    // The left edge shows frame 1; past the right edge the frame is clamped to the last, then the
    // box hides and the capture is released.
    moveMouseTo(68, y);
    EXPECT_EQ(controls().previewBar->value(), 1);
    EXPECT_EQ(controls().previewTime->text(), QStringLiteral("00:00:06"));
    EXPECT_LT(differingPixels(decoded(controls().previewPicture->backgroundPictureBytes()), drawnFrame(1)),
              0.5);
    // At either end of the bar the box stays whole inside the window, the pointer under it.
    const auto boxInClient = [&] {
        return QRect(controls().previewFrame->mapTo(window->centralWidget(), QPoint(0, 0)),
                     controls().previewFrame->size());
    };
    EXPECT_TRUE(window->centralWidget()->rect().contains(boxInClient())) << boxInClient().x();
    EXPECT_EQ(controls().previewPointer->x(), controls().previewFrame->x() + 4);
    moveMouseTo(68 + 260, y);
    EXPECT_TRUE(window->centralWidget()->rect().contains(boxInClient())) << boxInClient().x();
    moveMouseTo(68 + 261 + 30, y);
    EXPECT_EQ(controls().previewBar->value(), 239);
    EXPECT_EQ(controls().previewTime->text(), QStringLiteral("00:23:54"));
    EXPECT_FALSE(state->hoverCapture);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_TRUE(boxHidden());
}

TEST_P(SlidePreviewTest, MovingOntoThePictureHidesTheBox) {
    previewEpisode(7);
    moveMouseTo(198, barMiddleY());
    ASSERT_TRUE(boxShown());
    // The picture's own mouse move, as it arrives once the capture is gone.
    emit controls().previewPicture->mouseMoved(QPoint(5, 5));
    EXPECT_FALSE(state->hoverCapture);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_TRUE(boxHidden());
}

TEST_P(SlidePreviewTest, DisabledBarIsNotHovered) {
    moveMouseTo(198, barMiddleY());
    EXPECT_FALSE(state->hoverCapture);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_TRUE(boxHidden());
}

INSTANTIATE_TEST_SUITE_P(Network, SlidePreviewTest, networks(), networkName);

} // namespace
} // namespace previewtest
