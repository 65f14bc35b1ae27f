// The player page: template choice and play ids for every series, audio and site, the page file
// byte for byte, escaping of ids of unknown form, the Tencent address.

#include "catalog/Catalog.h"
#include "core/Files.h"
#include "core/PlayerPage.h"
#include "text/Gbk.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
// A text as the page file holds it.
std::string gbkValue(const QString &value) { return text::toGbk(value).toStdString(); }
} // namespace

// Failures show the texts, not their bytes.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using catalog::TableId;
using core::Audio;
using core::Series;
using core::Site;

// The frame every expected page shares. The tail has no CR LF after "</html>", which the page test
// checks separately.
const std::string kHead = "<html style=\"height:100%;margin:0\">\r\n<head>\r\n</head>\r\n<body style=\"height:100%;margin:0\">\r\n";
const std::string kTail = "\r\n</body>\r\n</html>";

// The expected Sohu page that passes its id as "id=". It serves Japanese episodes and the trailer.
std::string sohuIdPage(const std::string &id) {
    return kHead +
           "<embed allownetworking=\"internal\" allowfullscreen=\"true\" allowscriptaccess=\"never\" "
           "src=\"http://player.lanyingmi.net/sohu_20140917.swf?id=" +
           id +
           "&topBar=0&autoplay=true&rewriteType=5&shareBtn=0&likeBtn=0&topBarFull=0&topBarNor=0&sogouBtn=0\" "
           "type=\"application/x-shockwave-flash\" width=\"100%\" height=\"100%\" style=\"display: block;\">" +
           kTail;
}
// The Sohu page for Mandarin episodes, which passes the id as "vid=".
std::string sohuVidPage(const std::string &id) {
    return kHead +
           "<embed allownetworking=\"internal\" allowfullscreen=\"true\" allowscriptaccess=\"never\" "
           "src=\"http://player.lanyingmi.net/sohu_20140917.swf?vid=" +
           id +
           "&skinNum=1&topBar=0&showRecommend=0&autoplay=true&api_key=5e3f97f59104c3271b451b687c610ca8&sogouBtn=0\" "
           "type=\"application/x-shockwave-flash\" width=\"100%\" height=\"100%\" style=\"display: block;\">" +
           kTail;
}
// The Letv page writes the id twice, once in the object's movie param and once in the embed.
std::string letvPage(const std::string &id) {
    return kHead +
           "<object width='100%' height='100%'><param name='allowFullScreen' value='true'><param name='movie' "
           "value='http://player.lanyingmi.net/20150110_letv.swf?autoPlay=1&id=" +
           id + "'/><embed src='http://player.lanyingmi.net/20150110_letv.swf?autoPlay=1&id=" + id +
           "' width='100%' height='100%' allowFullScreen='true' type='application/x-shockwave-flash'/></object> " +
           kTail;
}
// In the iQiyi page the id runs straight into "&menu", so an id that contains "&tvId=..." adds
// that parameter to the query.
std::string iqiyiPage(const std::string &id) {
    return kHead +
           "<embed type=\"application/x-shockwave-flash\" "
           "src=\"http://www.iqiyi.com/player/20140730103714/Player.swf?definitionID=" +
           id +
           "&menu=false&autoplay=true&cid=qc_100001_100100&=undefined\" width=\"100%\" height=\"100%\" "
           "bgcolor=\"#000000\" quality=\"high\" allowfullscreen=\"true\" allowscriptaccess=\"always\" "
           "wmode=\"opaque\" salign=\"lt\" flashvars=\"\">" +
           kTail;
}

// Each test gets a fresh temporary folder and a page path inside it. The tables are built once for
// the whole suite.
class PlayerPageTest : public testing::Test {
protected:
    static void SetUpTestSuite() { catalog::buildTables(); }
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // The page name holds non-ASCII characters, so writing and reading must handle such paths.
        page_ = dir_.path() + QStringLiteral("/岚影目录.htm");
    }

    // Plays episode n of the series and audio on the site, and writes the page the way the mini
    // player does after a step to that episode.
    std::string pageFor(core::Series series, core::Audio audio, std::optional<core::Site> site, int episode) {
        playing.site = site;
        playing.episode = episode;
        // collectEpisodeIds fills episodeIds and playId from the tables for this episode, series
        // and audio, using playing.site.
        core::collectEpisodeIds(playing, series, audio);
        EXPECT_TRUE(core::writePlayerPage(page_, core::pageTemplateFor(series, audio, playing.site), playing.playId));
        // A missing file gives a text that matches no expected page, so the comparison fails
        // instead of throwing.
        return core::readFile(page_).value_or("(no file)");
    }

    QTemporaryDir dir_;
    QString page_;
    core::NowPlaying playing;
};

TEST_F(PlayerPageTest, PageFileForEveryChoiceMatchesItsTemplate) {
    const auto &t = catalog::tables();
    const std::string iqiyiId = gbkValue(t[TableId::MandarinIqiyiIds].value(1));
    // The case below expects a 32-character definition id followed by "&tvId=", so the test stops
    // early if the table row has another shape.
    ASSERT_EQ(iqiyiId.substr(32, 6), "&tvId=");
    // Each case holds the choice, the expected page and the ids the episode must list. Mandarin TV
    // lists one id per site in Sohu, Letv, iQiyi order, Japanese only its Sohu id, and movies
    // none.
    struct Case {
        Series series;
        Audio audio;
        Site site;
        int episode;
        std::string expected;
        QStringList ids;
    } cases[] = {
        {Series::Tv, Audio::Japanese, Site::Sohu, 12, sohuIdPage(gbkValue(t[TableId::JapaneseSohuIds].value(12))),
         {t[TableId::JapaneseSohuIds].value(12)}},
        // The Japanese page is the Sohu page whatever site was left behind.
        {Series::Tv, Audio::Japanese, Site::Letv, 3, sohuIdPage(gbkValue(t[TableId::JapaneseSohuIds].value(3))),
         {t[TableId::JapaneseSohuIds].value(3)}},
        {Series::Tv, Audio::Mandarin, Site::Sohu, 1, sohuVidPage("413527"), {"413527", "1573908", t[TableId::MandarinIqiyiIds].value(1)}},
        {Series::Tv, Audio::Mandarin, Site::Letv, 1, letvPage("1573908"), {"413527", "1573908", t[TableId::MandarinIqiyiIds].value(1)}},
        {Series::Tv, Audio::Mandarin, Site::Iqiyi, 1, iqiyiPage(iqiyiId), {"413527", "1573908", t[TableId::MandarinIqiyiIds].value(1)}},
        {Series::Movies, Audio::Mandarin, Site::Letv, 3, letvPage(gbkValue(t[TableId::MovieVideoIds].value(3))), {}},
        {Series::Movies, Audio::Japanese, Site::Letv, 18, letvPage(gbkValue(t[TableId::MovieVideoIds].value(18))), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.series)) + " " + std::to_string(static_cast<int>(c.audio)) +
                     " " + core::siteName(c.site).toStdString() + " " + std::to_string(c.episode));
        // Resets the play state, so the ids and site of the previous case cannot carry over.
        playing = {};
        const std::string page = pageFor(c.series, c.audio, c.site, c.episode);
        EXPECT_EQ(page, c.expected);
        EXPECT_EQ(playing.episodeIds, c.ids);
        // The written page must end exactly as the template does, with no CR LF at the end.
        EXPECT_NE(page.substr(page.size() - 2), "\r\n");
        // The GBK bytes of the "播放id" placeholder must not survive in any page, showing it was
        // replaced.
        EXPECT_EQ(page.find(gbkValue(QStringLiteral("播放id"))), std::string::npos);
    }
    // The iQiyi id carries its own tvId parameter into the query.
    const std::string iqiyi = pageFor(Series::Tv, Audio::Mandarin, Site::Iqiyi, 1);
    EXPECT_NE(iqiyi.find("definitionID=28fb04f12632d2db8538b2a083898d9d&tvId=166673&menu=false&autoplay=true"),
              std::string::npos);
}

TEST_F(PlayerPageTest, TrailerAndMarkedIdsAndLeftOverPages) {
    // A hidden page left by an earlier run is replaced.
    ASSERT_TRUE(core::writeFile(page_, "old page"));
    // The old page is hidden before being overwritten, so writePlayerPage has to succeed over a
    // hidden file.
    core::setHidden(page_);
    // The trailer's play id goes into the Sohu id page as 78767656.
    ASSERT_TRUE(core::writePlayerPage(page_, core::sohuIdPageTemplate(), core::kTrailerPlayId));
    EXPECT_EQ(core::readFile(page_), sohuIdPage("78767656"));

    // A marked Japanese id stands unchanged, "*" included, in the Sohu page.
    const QString marked = catalog::tables()[TableId::JapaneseSohuIds].value(687);
    // Row 687 is a marked id, starting with "*". The Sohu page must carry it as it stands,
    // asterisk included.
    ASSERT_EQ(marked, "*x0020slaexf");
    EXPECT_EQ(pageFor(Series::Tv, Audio::Japanese, Site::Sohu, 687), sohuIdPage(gbkValue(marked)));
}

TEST_F(PlayerPageTest, RowsOutsideTheTablesChangeNothing) {
    for (Series series : {Series::Tv, Series::Movies}) {
        for (int episode : {0, -1, 5000}) {
            // Rows 0, -1 and 5000 lie outside the tables. The sentinel playId and episodeIds show
            // that collectEpisodeIds leaves everything as it was for such rows.
            playing = {.episode = episode, .caption = {}, .site = Site::Letv, .playId = "kept", .episodeIds = {"a", "b", "c"}};
            core::collectEpisodeIds(playing, series, Audio::Mandarin);
            EXPECT_EQ(playing.playId, "kept");
            EXPECT_EQ(playing.episodeIds, (QStringList{"a", "b", "c"}));
        }
    }
}

TEST_F(PlayerPageTest, SiteAndPlayIdWhenTheMiniPlayerFills) {
    const auto &t = catalog::tables();
    // The ids Mandarin episode 1 lists, in Sohu, Letv, iQiyi order, reused as input for the site
    // choice.
    const QStringList mandarin{"413527", "1573908", t[TableId::MandarinIqiyiIds].value(1)};
    struct Case {
        Series series;
        Audio audio;
        std::optional<Site> siteBefore;
        QStringList ids;
        Site site;
        QString playId;
        std::vector<Site> offered;
    } cases[] = {
        {Series::Tv, Audio::Japanese, std::nullopt, {"j1"}, Site::Sohu, "j1", {Site::Sohu}},
        {Series::Tv, Audio::Japanese, Site::Iqiyi, {"j1"}, Site::Sohu, "j1", {Site::Sohu}},
        // The first Mandarin play is on Sohu; a later one keeps the site chosen before.
        {Series::Tv, Audio::Mandarin, std::nullopt, mandarin, Site::Sohu, mandarin[0], {Site::Sohu, Site::Letv, Site::Iqiyi}},
        {Series::Tv, Audio::Mandarin, Site::Iqiyi, mandarin, Site::Iqiyi, mandarin[2], {Site::Sohu, Site::Letv, Site::Iqiyi}},
        // A Japanese episode's single id leaves the play id as it was on another site.
        {Series::Tv, Audio::Mandarin, Site::Letv, {"j1"}, Site::Letv, "before", {Site::Sohu, Site::Letv, Site::Iqiyi}},
        {Series::Movies, Audio::Mandarin, Site::Sohu, {}, Site::Letv, t[TableId::MovieVideoIds].value(2), {Site::Letv}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((core::siteName(c.site) + u' ' + c.playId).toStdString());
        playing = {.episode = 2, .caption = {}, .site = c.siteBefore, .playId = "before", .episodeIds = c.ids};
        // choosePlaySite works from the listed ids for TV. Japanese always takes Sohu. Mandarin
        // keeps the earlier site, or Sohu when there is none, and takes the id at that site's
        // place. If the list is too short, playId stays unchanged. Movies take Letv and the table
        // id of the episode.
        core::choosePlaySite(playing, c.series, c.audio);
        EXPECT_EQ(playing.site, c.site);
        EXPECT_EQ(playing.playId, c.playId);
        // sitesFor gives the sites offered for the series and audio, in Sohu, Letv, iQiyi order.
        EXPECT_EQ(core::sitesFor(c.series, c.audio), c.offered);
    }
    EXPECT_EQ(core::siteName(Site::Iqiyi), QStringLiteral("爱奇艺"));
}

TEST_F(PlayerPageTest, IdsOfUnknownFormAreEscapedInThePage) {
    // documented is what hasPlayIdForm must answer. The failing cases mark the edges of each
    // accepted form: a letter among digits, a 31-character hex part, an empty tvId, or an
    // upper-case marked id.
    struct Case {
        QString id;
        bool documented;
    } cases[] = {
        {"12345678", true},
        {"0123456789abcdef0123456789ABCDEF&tvId=42", true},
        {"*x0020slaexf", true},
        {"", false},
        {"12a", false},
        {"*X0020", false},
        {"*", false},
        {"0123456789abcdef0123456789abcde&tvId=42", false},
        {"0123456789abcdef0123456789abcdef&tvId=", false},
        {"1\"><script>alert(1)</script>", false},
        {"1' onload='alert(1)", false},
        {"1&amp;", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        EXPECT_EQ(core::hasPlayIdForm(c.id), c.documented);
        // Every id, of known form or not, is put into each of the three templates.
        for (const QString *pageTemplate : {&core::sohuIdPageTemplate(), &core::letvPageTemplate(),
                                            &core::iqiyiPageTemplate()}) {
            const QString page = core::playerPageText(*pageTemplate, c.id);
            EXPECT_FALSE(page.contains(QStringLiteral("<script")));
            EXPECT_FALSE(page.contains(QStringLiteral("' onload")));
            // No quote of the id can end an attribute: the page has the template's quotes only.
            for (QChar quote : {u'"', u'\'', u'<'})
                EXPECT_EQ(page.count(quote), pageTemplate->count(quote));
        }
    }
    // Shows the escaping: a double quote, ">", "<", a single quote and "&" each become an entity.
    EXPECT_EQ(core::playerPageText(u"[播放id]", u"1\"><b>'&"), "[1&quot;&gt;&lt;b&gt;&#39;&amp;]");
    // Both placeholder spellings are replaced, and every occurrence of them.
    EXPECT_EQ(core::playerPageText(u"[播放id|播放ID]", u"7"), "[7|7]");
    // The page file is GBK: an id's characters go in as GBK bytes, and one GBK lacks as "?".
    ASSERT_TRUE(core::writePlayerPage(page_, u"[播放id]", u"测试한"));
    // The two Chinese characters become their GBK bytes, and the Hangul character, which GBK
    // lacks, becomes "?".
    EXPECT_EQ(core::readFile(page_), std::string("[\xB2\xE2\xCA\xD4?]"));
}

TEST(PlayerPage, TencentAddressOfMarkedIds) {
    EXPECT_EQ(core::tencentCoverAddress(u"x0020slaexf"), "http://v.qq.com/cover/5/53q0eh78q97e4d1/x0020slaexf.html");
    // The id is percent-encoded, "/", "?", "#", space and quote included, so it stays inside the
    // last path segment.
    EXPECT_EQ(core::tencentCoverAddress(u"a b/../?#\""), "http://v.qq.com/cover/5/53q0eh78q97e4d1/a%20b%2F..%2F%3F%23%22.html");
    EXPECT_EQ(core::markedEpisodeAddress(u"12345678"), std::nullopt);
    // An id without "*" gives no address. Otherwise the text after the last "*" goes into the
    // cover address.
    EXPECT_EQ(core::markedEpisodeAddress(u"a*b*x0020slaexf"), "http://v.qq.com/cover/5/53q0eh78q97e4d1/x0020slaexf.html");
}

} // namespace
