// The click on an episode row: the detail area, the play ids, and the thumbnail worker.

#include "PreviewTest.h"

#include "app/Pictures.h"
#include "catalog/Catalog.h"
#include "net/HttpRequest.h"
#include "net/Services.h"
#include "text/Gbk.h"
#include "ui/Controls.h"
#include "ui/EpisodeDetails.h"

namespace {
// A catalogue value as the GBK text the program state holds.
std::string gbkValue(const QString &value) { return text::toGbk(value).toStdString(); }
} // namespace

namespace previewtest {
namespace {

using catalog::TableId;

class EpisodeClickTest : public PreviewTest {
protected:
    std::string thumbnailShown() const { return window->thumbnail->backgroundPictureBytes(); }
    static std::string noPreview() { return app::pictureBytes("no_preview.jpg"); }
};

TEST_P(EpisodeClickTest, JapaneseClickShowsNoPreviewAndFetchesNothing) {
    clickRow(window->tvList, 4);
    const catalog::Catalog &t = catalog::tables();
    EXPECT_TRUE(window->detailBanner->isHidden());
    EXPECT_EQ(ui::caption(window->episodeHeading), text::gbk("名侦探岚影  第5集"));
    EXPECT_EQ(ui::caption(window->episodeTitle), gbkValue(t[TableId::JapaneseTitles].value(5)));
    EXPECT_EQ(ui::caption(window->previewState), text::gbk("暂无预览"));
    EXPECT_EQ(ui::caption(window->previewTime), "00:00:00");
    EXPECT_EQ(thumbnailShown(), noPreview());
    EXPECT_EQ(window->previewBar->value(), 1);
    EXPECT_EQ(window->previewBar->maximum(), 1000);
    EXPECT_FALSE(window->previewBar->isEnabled());
    EXPECT_EQ(state->chosen.playIds, QStringList{t[TableId::JapaneseSohuIds].value(5)});
    EXPECT_EQ(state->chosen.number, 5);
    EXPECT_EQ(state->chosen.title, t[TableId::JapaneseTitles].value(5));

    // Nothing went out.
    ASSERT_TRUE(testsupport::waitForWorkers());
    EXPECT_EQ(thumbnailRequestCount(), 0);
    EXPECT_EQ(requestCount(net::kPptvPageHost), 0);
    EXPECT_EQ(requestCount(net::kPptvImageHost), 0);

    // A second click leaves the banner hidden.
    clickRow(window->tvList, 0);
    EXPECT_TRUE(window->detailBanner->isHidden());
    EXPECT_EQ(ui::caption(window->episodeHeading), text::gbk("名侦探岚影  第1集"));
}

TEST_P(EpisodeClickTest, MandarinClickFetchesTheThumbnailOnceAndShowsIt) {
    chooseAudio(1);
    clickRow(window->tvList, 11);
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
    EXPECT_FALSE(window->thumbnail->picture().isNull());
}

TEST_P(EpisodeClickTest, ThreeQuickClicksEndWithTheThirdEpisode) {
    chooseAudio(1);
    servicesim::Scenario scenario;
    scenario.durations = {{mandarin(TableId::MandarinPptvIds, 1), 1440},
                          {mandarin(TableId::MandarinPptvIds, 2), 3725},
                          {mandarin(TableId::MandarinPptvIds, 3), 600}};
    sim().setScenario(scenario);
    for (int row : {0, 1, 2})
        clickRow(window->tvList, row);
    ASSERT_TRUE(waitForPreview());

    EXPECT_EQ(thumbnailShown(), net::httpRequest(mandarin(TableId::MandarinThumbUrls, 3)).body);
    EXPECT_EQ(ui::caption(window->previewState), "00:10:00");
    EXPECT_EQ(window->previewBar->maximum(), 99);
    EXPECT_TRUE(window->previewBar->isEnabled());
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
        clickRow(window->tvList, row);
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
        window->thumbnail->setBackgroundPicture(std::string("not this"));
        clickRow(window->tvList, row);
        ASSERT_TRUE(waitForPreview());
        // (A refused connection leaves no request behind.)
        EXPECT_EQ(thumbnailRequestCount(), fault == servicesim::Fault::Refuse ? 0 : 1);
        EXPECT_EQ(thumbnailShown(), noPreview());
    }
}

TEST_P(EpisodeClickTest, NameWrapsFromThirtyOneBytes) {
    // Rows with names of 30 and 31 GBK bytes, clicked like any other row.
    auto *list = window->tvList;
    const std::string thirty(30, 'a'), thirtyOne(31, 'b');
    const int first = list->episodes()->insertRow({"901", QString::fromStdString(thirty), "s", {}, {}, {}, {}});
    const int second = list->episodes()->insertRow({"902", QString::fromStdString(thirtyOne), "s", {}, {}, {}, {}});
    clickRow(list, first);
    EXPECT_FALSE(window->episodeTitle->wordWrap());
    EXPECT_EQ(ui::caption(window->episodeHeading), text::gbk("名侦探岚影  第901集"));
    clickRow(list, second);
    EXPECT_TRUE(window->episodeTitle->wordWrap());
    EXPECT_EQ(ui::caption(window->episodeTitle), thirtyOne);
}

TEST_P(EpisodeClickTest, TitlesThatLookLikeMarkupShowAsText) {
    auto *list = window->tvList;
    const std::string markup = "<img src=\"file:///etc/hostname\"><b>x</b>&amp;";
    const int row = list->episodes()->insertRow({"903", QString::fromStdString(markup), "s", {}, {}, {}, {}});
    clickRow(list, row);
    EXPECT_EQ(window->episodeTitle->textFormat(), Qt::PlainText);
    EXPECT_EQ(window->episodeTitle->text().toStdString(), markup);
    // The list's tooltip shows the same text, whatever it looks like.
    QTextDocument shown;
    shown.setHtml(list->model()->index(row, 2).data(Qt::ToolTipRole).toString());
    EXPECT_EQ(shown.toPlainText().toStdString(), markup);
}

INSTANTIATE_TEST_SUITE_P(Network, EpisodeClickTest, networks(), networkName);

} // namespace
} // namespace previewtest
