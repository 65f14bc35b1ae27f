// The click on an episode row: the detail area, the play ids, and the thumbnail worker.

#include "PreviewTest.h"

#include "app/Pictures.h"
#include "catalog/Catalog.h"
#include "imaging/PreviewFrames.h"
#include "net/HttpRequest.h"
#include "net/Services.h"
#include "ui/Controls.h"
#include "ui/EpisodeDetails.h"


#include <QCoreApplication>
#include <QUrl>

#include <algorithm>
#include <set>

namespace previewtest {
namespace {

using catalog::TableId;

class EpisodeClickTest : public PreviewTest {
protected:
    std::string thumbnailShown() const { return controls().thumbnail->backgroundPictureBytes(); }
    static std::string noPreview() { return app::pictureBytes("no_preview.jpg"); }
};

TEST_P(EpisodeClickTest, JapaneseClickShowsNoPreviewAndFetchesNothing) {
    clickRow(controls().tvList, 4);
    const catalog::Catalog &t = catalog::tables();
    EXPECT_TRUE(controls().detailBanner->isHidden());
    EXPECT_EQ(controls().episodeHeading->text(), "名侦探岚影  第5集");
    EXPECT_EQ(controls().episodeTitle->text(), t[TableId::JapaneseTitles].value(5));
    EXPECT_EQ(controls().previewState->text(), "暂无预览");
    EXPECT_EQ(controls().previewTime->text(), "00:00:00");
    EXPECT_EQ(thumbnailShown(), noPreview());
    EXPECT_EQ(controls().previewBar->value(), 1);
    EXPECT_EQ(controls().previewBar->maximum(), 1000);
    EXPECT_FALSE(controls().previewBar->isEnabled());
    EXPECT_EQ(state->chosen.playIds, QStringList{t[TableId::JapaneseSohuIds].value(5)});
    EXPECT_EQ(state->chosen.number, 5);
    EXPECT_EQ(state->chosen.title, t[TableId::JapaneseTitles].value(5));

    // Nothing went out.
    ASSERT_TRUE(testsupport::waitForWorkers());
    EXPECT_EQ(thumbnailRequestCount(), 0);
    EXPECT_EQ(requestCount(net::kPptvPageHost), 0);
    EXPECT_EQ(requestCount(net::kPptvImageHost), 0);

    // A second click leaves the banner hidden.
    clickRow(controls().tvList, 0);
    EXPECT_TRUE(controls().detailBanner->isHidden());
    EXPECT_EQ(controls().episodeHeading->text(), QStringLiteral("名侦探岚影  第1集"));
}

TEST_P(EpisodeClickTest, MandarinClickFetchesTheThumbnailOnceAndShowsIt) {
    chooseAudio(1);
    clickRow(controls().tvList, 11);
    ASSERT_TRUE(waitForPreview());

    const catalog::Catalog &t = catalog::tables();
    EXPECT_EQ(state->chosen.playIds, (QStringList{t[TableId::MandarinSohuIds].value(12), t[TableId::MandarinLetvIds].value(12),
                                                  t[TableId::MandarinIqiyiIds].value(12)}));
    EXPECT_EQ(state->chosen.thumbUrl.toStdString(), mandarin(TableId::MandarinThumbUrls, 12));
    EXPECT_EQ(state->chosen.pptvId.toStdString(), mandarin(TableId::MandarinPptvIds, 12));

    ASSERT_EQ(thumbnailRequestCount(), 1);
    const std::string address = mandarin(TableId::MandarinThumbUrls, 12);
    const std::string expected = net::httpRequest(address).body; // the simulator draws the same picture again
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(thumbnailShown(), expected);
    EXPECT_FALSE(controls().thumbnail->picture().isNull());
}

TEST_P(EpisodeClickTest, ThreeQuickClicksEndWithTheThirdEpisode) {
    chooseAudio(1);
    servicesim::Scenario scenario;
    scenario.durations = {{mandarin(TableId::MandarinPptvIds, 1), 1440},
                          {mandarin(TableId::MandarinPptvIds, 2), 3725},
                          {mandarin(TableId::MandarinPptvIds, 3), 600}};
    sim().setScenario(scenario);
    for (int row : {0, 1, 2})
        clickRow(controls().tvList, row);
    ASSERT_TRUE(waitForPreview());

    EXPECT_EQ(thumbnailShown(), net::httpRequest(mandarin(TableId::MandarinThumbUrls, 3)).body);
    EXPECT_EQ(controls().previewState->text(), "00:10:00");
    EXPECT_EQ(controls().previewBar->maximum(), 99);
    EXPECT_TRUE(controls().previewBar->isEnabled());
    EXPECT_EQ(window->slidePreview()->tilesMaximum(), 99);
    ASSERT_EQ(window->slidePreview()->tiles()->size(), 99u);
    // The last show page asked for is the third episode's.
    const auto pages = sim().requestsTo(net::kPptvPageHost);
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(pages.back().path, "/show/" + mandarin(TableId::MandarinPptvIds, 3) + ".html");
}

TEST_P(EpisodeClickTest, BurstOfTenClicksFetchesTheLastRowOnce) {
    chooseAudio(1);
    for (int row = 0; row < 10; ++row)
        clickRow(controls().tvList, row);
    ASSERT_TRUE(waitForPreview());

    // The tenth row's thumbnail, show page and sheets each went out once, whatever became of the
    // clicks before it; and what is shown is the tenth row's.
    const QUrl thumbnail(QString::fromStdString(mandarin(TableId::MandarinThumbUrls, 10)));
    int thumbnailFetches = 0;
    for (const auto &request : sim().requestsTo(thumbnail.host().toStdString()))
        thumbnailFetches += request.path == thumbnail.path().toStdString();
    EXPECT_EQ(thumbnailFetches, 1);
    EXPECT_LE(thumbnailRequestCount(), 2); // the first click's may have gone out before the rest
    const std::string lastPage = "/show/" + mandarin(TableId::MandarinPptvIds, 10) + ".html";
    int pageFetches = 0;
    for (const auto &request : sim().requestsTo(net::kPptvPageHost))
        pageFetches += request.path == lastPage;
    EXPECT_EQ(pageFetches, 1);
    EXPECT_LE(requestCount(net::kPptvPageHost), 2);
    std::vector<std::string> sheets = sheetPaths();
    ASSERT_FALSE(sheets.empty());
    std::sort(sheets.begin(), sheets.end());
    EXPECT_EQ(std::adjacent_find(sheets.begin(), sheets.end()), sheets.end()) << "a sheet was fetched twice";

    EXPECT_EQ(thumbnailShown(), net::httpRequest(thumbnail.toString().toStdString()).body);
    EXPECT_EQ(state->chosen.pptvId.toStdString(), mandarin(TableId::MandarinPptvIds, 10));
    EXPECT_TRUE(window->slidePreview()->ready());
}

// Watches every event the GUI thread handles for a sign of one episode's load: its duration in
// the state label, its frames, or its thumbnail. A result is applied inside an event, and the
// label's colour change is an event of its own, so nothing shown escapes it.
class ShownWatch : public QObject {
public:
    ShownWatch(app::MainWindow *window, std::string duration, size_t frames, std::string thumbnail)
        : window_(window)
        , controls_(*window)
        , duration_(std::move(duration))
        , frames_(frames)
        , thumbnail_(std::move(thumbnail)) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~ShownWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override {
        look();
        return QObject::eventFilter(watched, event);
    }
    void look() {
        if (controls_.previewState->text() == QString::fromStdString(duration_))
            seen.insert("its duration");
        if (window_->slidePreview()->tiles()->size() == frames_ ||
            (controls_.previewBar->isEnabled() &&
             controls_.previewBar->maximum() == static_cast<int>(frames_)))
            seen.insert("its frames");
        if (controls_.thumbnail->backgroundPictureBytes() == thumbnail_)
            seen.insert("its thumbnail");
    }
    std::set<std::string> seen;

private:
    app::MainWindow *window_;
    app::MainWindowControls controls_;
    std::string duration_;
    size_t frames_;
    std::string thumbnail_;
};

TEST_P(EpisodeClickTest, ASlowEpisodeShowsNothingOnceAnotherIsClicked) {
    // Episode 1 loads slowly; the Mandarin episode clicked next has a thumbnail on another host and
    // a show page without a duration, so its own load needs no sheet and fails at once. A Japanese
    // episode has no preview at all.
    const int slow = 1;
    int next = 2;
    const QUrl slowThumbnail(QString::fromStdString(mandarin(TableId::MandarinThumbUrls, slow)));
    while (QUrl(QString::fromStdString(mandarin(TableId::MandarinThumbUrls, next))).host() == slowThumbnail.host())
        ++next;
    servicesim::Scenario scenario;
    scenario.durations = {{mandarin(TableId::MandarinPptvIds, slow), 1440},
                          {mandarin(TableId::MandarinPptvIds, next), -1}};
    sim().setScenario(scenario);
    const std::string slowPicture = net::httpRequest(slowThumbnail.toString().toStdString()).body;
    const std::string nextPicture = net::httpRequest(mandarin(TableId::MandarinThumbUrls, next)).body;
    const std::string slowSprite = servicesim::spriteIdFor(mandarin(TableId::MandarinPptvIds, slow));
    const std::string sheet =
        net::httpRequest(std::string(net::kPptvImageAddress) + imaging::spriteSheetPath(slowSprite, 0)).body;
    ASSERT_FALSE(slowPicture.empty());
    ASSERT_FALSE(sheet.empty());
    ASSERT_NE(slowPicture, nextPicture);
    const std::string slowThumbnailAnswer =
        slowThumbnail.host().toStdString() + " " + slowThumbnail.path().toStdString();

    for (const bool japanese : {false, true}) {
        SCOPED_TRACE(japanese ? "then a Japanese episode" : "then another Mandarin episode");
        chooseAudio(1);
        // Each of its answers would take about four seconds: long enough to click the next episode
        // while they run, short enough that a loader not cancelled shows them.
        sim().setThrottle(slowThumbnail.host().toStdString(), slowPicture.size() / 4);
        sim().setThrottle(net::kPptvImageHost, sheet.size() / 4);
        sim().clearRequests();

        clickRow(controls().tvList, slow - 1);
        // Its thumbnail and its sheets are on their way.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return requestCount(slowThumbnail.host().toStdString()) == 1 && sheetPaths().size() == 3; }, 20000));
        ShownWatch watch(window.get(), "00:24:00", 239, slowPicture);
        watch.look();
        ASSERT_TRUE(watch.seen.empty()) << *watch.seen.begin();

        if (japanese) {
            // The list changes audio without waiting for the slow episode's jobs.
            controls().audioChoice->setCurrentIndex(0);
            emit controls().audioChoice->activated(0);
            ASSERT_TRUE(testsupport::waitUntil([&] { return controls().tvList->model()->rowCount() > 0; }));
            clickRow(controls().tvList, 4);
        } else {
            clickRow(controls().tvList, next - 1);
        }
        // Its transfers end early: the simulator sees every one of them given up half-way.
        EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                const std::vector<std::string> abandoned = sim().abandonedAnswers();
                const auto sheets = std::count_if(abandoned.begin(), abandoned.end(), [](const std::string &answer) {
                    return answer.starts_with(std::string(net::kPptvImageHost) + " ");
                });
                return std::count(abandoned.begin(), abandoned.end(), slowThumbnailAnswer) == 1 && sheets == 3;
            },
            20000));
        sim().setThrottle(slowThumbnail.host().toStdString(), 0);
        sim().setThrottle(net::kPptvImageHost, 0);
        ASSERT_TRUE(waitForPreview());

        // The next episode is shown, and nothing of the slow one ever was after the click.
        EXPECT_TRUE(thumbnailShown() == (japanese ? noPreview() : nextPicture)) << "another picture is shown";
        EXPECT_EQ(controls().previewState->text(), QString::fromUtf8(japanese ? "暂无预览" : "加载失败"));
        EXPECT_EQ(controls().previewBar->maximum(), 1000);
        EXPECT_FALSE(controls().previewBar->isEnabled());
        EXPECT_FALSE(window->slidePreview()->ready());
        EXPECT_TRUE(watch.seen.empty()) << *watch.seen.begin();
    }
}

// An empty answer, an error page under a failing status and no answer at all are alike: no picture.
TEST_P(EpisodeClickTest, ThumbnailThatDoesNotArriveShowsNoPreview) {
    chooseAudio(1);
    const servicesim::Fault faults[] = {servicesim::Fault::EmptyBody, servicesim::Fault::Status404,
                                        servicesim::Fault::Status500, servicesim::Fault::Refuse};
    // A row of its own for each: a click on the row already chosen fetches nothing.
    for (int row = 0; row < 4; ++row) {
        const servicesim::Fault fault = faults[row];
        SCOPED_TRACE(servicesim::faultName(fault));
        sim().clearRequests();
        for (std::string_view host : net::kIqiyiPictureHosts)
            sim().setFault(host, fault);
        controls().thumbnail->setBackgroundPicture(std::string("not this"));
        clickRow(controls().tvList, row);
        ASSERT_TRUE(waitForPreview());
        // (A refused connection leaves no request behind.)
        EXPECT_EQ(thumbnailRequestCount(), fault == servicesim::Fault::Refuse ? 0 : 1);
        EXPECT_EQ(thumbnailShown(), noPreview());
    }
}

TEST_P(EpisodeClickTest, NameWrapsFromThirtyOneBytes) {
    // Rows with names of 30 and 31 GBK bytes, clicked like any other row.
    auto *list = controls().tvList;
    const QString thirty(30, u'a'), thirtyOne(31, u'b');
    const int first = list->episodes()->insertRow({"901", thirty, "s", {}, {}, {}, {}});
    const int second = list->episodes()->insertRow({"902", thirtyOne, "s", {}, {}, {}, {}});
    clickRow(list, first);
    EXPECT_FALSE(controls().episodeTitle->wordWrap());
    EXPECT_EQ(controls().episodeHeading->text(), QStringLiteral("名侦探岚影  第901集"));
    clickRow(list, second);
    EXPECT_TRUE(controls().episodeTitle->wordWrap());
    EXPECT_EQ(controls().episodeTitle->text(), thirtyOne);
}

TEST_P(EpisodeClickTest, TitlesThatLookLikeMarkupShowAsText) {
    auto *list = controls().tvList;
    const std::string markup = "<img src=\"file:///etc/hostname\"><b>x</b>&amp;";
    const int row = list->episodes()->insertRow({"903", QString::fromStdString(markup), "s", {}, {}, {}, {}});
    clickRow(list, row);
    EXPECT_EQ(controls().episodeTitle->textFormat(), Qt::PlainText);
    EXPECT_EQ(controls().episodeTitle->text().toStdString(), markup);
    // The list's tooltip shows the same text, whatever it looks like.
    QTextDocument shown;
    shown.setHtml(list->model()->index(row, 2).data(Qt::ToolTipRole).toString());
    EXPECT_EQ(shown.toPlainText().toStdString(), markup);
}

INSTANTIATE_TEST_SUITE_P(Network, EpisodeClickTest, networks(), networkName);

} // namespace
} // namespace previewtest
