/*
 * Builds the player page from one of four templates and a play id, and writes it as a hidden GBK
 * file. The templates are built once, on first use, around the placeholder. pageTemplateFor picks
 * a template from series, audio and site, while choosePlaySite and collectEpisodeIds fill the site
 * and play id in NowPlaying from the catalogue tables. playerPageText inserts the id, verbatim
 * when it has a catalogue form and escaped otherwise, and writePlayerPage deletes, writes and
 * hides the file in that order.
 */
#include "core/PlayerPage.h"

#include "catalog/Catalog.h"
#include "core/Files.h"
#include "net/Services.h"
#include "text/Gbk.h"
#include "text/Text.h"


namespace core {
namespace {

const QString kPageHead = QStringLiteral("<html style=\"height:100%;margin:0\">\r\n<head>\r\n</head>\r\n"
                                         "<body style=\"height:100%;margin:0\">\r\n");
const QString kPageTail = QStringLiteral("\r\n</body>\r\n</html>");

// Every template holds this text where the id goes, and playerPageText replaces each occurrence;
// the LeTV page has two.
const QString kPlaceholder = QStringLiteral("播放id");

// The address constants are read as Latin-1, one byte per character.
QString host(std::string_view address) { return QString::fromLatin1(address.data(), static_cast<qsizetype>(address.size())); }

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool isHexDigit(QChar c) { return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
// An empty view passes any test, so callers that need a non-empty part check its size themselves.
bool allOf(QStringView s, bool (*test)(QChar)) {
    for (QChar c : s)
        if (!test(c))
            return false;
    return true;
}

// The value of row n, or nothing when the table has no such row.
std::optional<QString> rowValue(catalog::TableId table, int n) {
    const catalog::Table &t = catalog::tables()[table];
    // Rows are 1-based: an n outside 1..rowCount, including the 0 held before any play, gives
    // nothing.
    if (n < 1 || n > t.rowCount())
        return std::nullopt;
    return t.value(n);
}

// The id of `site` among an episode's ids (Sohu, LeTV, iQiyi), or nothing when the list is shorter.
std::optional<QString> idForSite(const QStringList &ids, Site site) {
    // The enum's order is the index: Sohu 0, LeTV 1, iQiyi 2. A Japanese list of one id therefore
    // has only a Sohu id.
    const auto index = static_cast<qsizetype>(site);
    if (index >= ids.size())
        return std::nullopt;
    return ids[index];
}

} // namespace

const QString &sohuIdPageTemplate() {
    // Built on the first call from the host constant, then returned by reference for the rest of
    // the program's run.
    static const QString page =
        kPageHead +
        "<embed allownetworking=\"internal\" allowfullscreen=\"true\" allowscriptaccess=\"never\" src=\"" +
        host(net::kPlayerHostAddress) + "/sohu_20140917.swf?id=" + kPlaceholder +
        "&topBar=0&autoplay=true&rewriteType=5&shareBtn=0&likeBtn=0&topBarFull=0&topBarNor=0&sogouBtn=0\" "
        "type=\"application/x-shockwave-flash\" width=\"100%\" height=\"100%\" style=\"display: block;\">" +
        kPageTail;
    return page;
}

const QString &sohuVidPageTemplate() {
    static const QString page =
        kPageHead +
        "<embed allownetworking=\"internal\" allowfullscreen=\"true\" allowscriptaccess=\"never\" src=\"" +
        host(net::kPlayerHostAddress) + "/sohu_20140917.swf?vid=" + kPlaceholder +
        "&skinNum=1&topBar=0&showRecommend=0&autoplay=true&api_key=5e3f97f59104c3271b451b687c610ca8&sogouBtn=0\" "
        "type=\"application/x-shockwave-flash\" width=\"100%\" height=\"100%\" style=\"display: block;\">" +
        kPageTail;
    return page;
}

const QString &letvPageTemplate() {
    static const QString page =
        kPageHead +
        "<object width='100%' height='100%'><param name='allowFullScreen' value='true'><param name='movie' value='" +
        host(net::kPlayerHostAddress) + "/20150110_letv.swf?autoPlay=1&id=" + kPlaceholder + "'/><embed src='" +
        host(net::kPlayerHostAddress) + "/20150110_letv.swf?autoPlay=1&id=" + kPlaceholder +
        "' width='100%' height='100%' allowFullScreen='true' type='application/x-shockwave-flash'/></object> " +
        kPageTail;
    return page;
}

const QString &iqiyiPageTemplate() {
    static const QString page =
        kPageHead + "<embed type=\"application/x-shockwave-flash\" src=\"" + host(net::kIqiyiPlayerAddress) +
        "/player/20140730103714/Player.swf?definitionID=" + kPlaceholder +
        "&menu=false&autoplay=true&cid=qc_100001_100100&=undefined\" width=\"100%\" height=\"100%\" "
        "bgcolor=\"#000000\" quality=\"high\" allowfullscreen=\"true\" allowscriptaccess=\"always\" "
        "wmode=\"opaque\" salign=\"lt\" flashvars=\"\">" +
        kPageTail;
    return page;
}

bool hasPlayIdForm(QStringView id) {
    if (!id.isEmpty() && allOf(id, isDigit))
        return true;
    if (id.size() >= 2 && id.front() == u'*')
        return allOf(id.sliced(1), [](QChar c) { return isDigit(c) || (c >= u'a' && c <= u'z'); });
    constexpr QStringView tvId = u"&tvId=";
    // The size must exceed 38, so at least one digit follows "&tvId=": 32 hex digits + "&tvId=" +
    // "123" is 41 characters and passes.
    if (id.size() > 32 + tvId.size() && id.sliced(32, tvId.size()) == tvId)
        return allOf(id.first(32), isHexDigit) && allOf(id.sliced(32 + tvId.size()), isDigit);
    return false;
}

QString htmlEscaped(QStringView text) {
    QString escaped;
    escaped.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'&': escaped += QStringLiteral("&amp;"); break;
        case u'<': escaped += QStringLiteral("&lt;"); break;
        case u'>': escaped += QStringLiteral("&gt;"); break;
        case u'"': escaped += QStringLiteral("&quot;"); break;
        case u'\'': escaped += QStringLiteral("&#39;"); break;
        default: escaped += c;
        }
    }
    return escaped;
}

QString playerPageText(QStringView pageTemplate, QStringView id) {
    // Only ids of a known form go in verbatim; any other id has its markup characters replaced
    // first, so "a\"b" goes in as "a&quot;b".
    const QString safeId = hasPlayIdForm(id) ? id.toString() : htmlEscaped(id);
    return text::replaceMany(pageTemplate, {{kPlaceholder, safeId}});
}

std::string tencentCoverAddress(QStringView tencentId) {
    return std::string(net::kTencentVideoAddress) + "/cover/5/53q0eh78q97e4d1/" +
           text::percentEncoded(text::toGbk(tencentId).toStdString()) + ".html";
}

std::optional<std::string> markedEpisodeAddress(QStringView playId) {
    if (!playId.contains(u'*'))
        return std::nullopt;
    // "ab*cd" gives the cover page of "cd"; an id with several stars uses the text after the last
    // one.
    return tencentCoverAddress(text::textAfterLast(playId, u"*"));
}

std::vector<Site> sitesFor(Series series, Audio audio) {
    if (series == Series::Movies)
        return {Site::Letv};
    if (audio == Audio::Japanese)
        return {Site::Sohu};
    return {Site::Sohu, Site::Letv, Site::Iqiyi};
}

std::optional<QStringList> episodeIdsOf(Audio audio, int n) {
    using catalog::TableId;
    const std::vector<TableId> tables =
        audio == Audio::Japanese
            ? std::vector<TableId>{TableId::JapaneseSohuIds}
            : std::vector<TableId>{TableId::MandarinSohuIds, TableId::MandarinLetvIds, TableId::MandarinIqiyiIds};
    QStringList ids;
    for (TableId table : tables) {
        // Every table must have row n. One missing row discards the ids already gathered, so the
        // result is all ids or none.
        auto value = rowValue(table, n);
        if (!value)
            return std::nullopt;
        ids.push_back(std::move(*value));
    }
    return ids;
}

void choosePlaySite(NowPlaying &playing, Series series, Audio audio) {
    if (series == Series::Movies) {
        playing.site = Site::Letv;
        if (auto id = rowValue(catalog::TableId::MovieVideoIds, playing.episode))
            playing.playId = std::move(*id);
        return;
    }
    // A Mandarin episode keeps the site chosen earlier and falls back to Sohu only while no site
    // has been set.
    if (audio == Audio::Japanese || !playing.site)
        playing.site = Site::Sohu;
    if (auto id = idForSite(playing.episodeIds, *playing.site))
        playing.playId = std::move(*id);
}

void collectEpisodeIds(NowPlaying &playing, Series series, Audio audio) {
    if (series == Series::Movies) {
        if (auto id = rowValue(catalog::TableId::MovieVideoIds, playing.episode))
            playing.playId = std::move(*id);
        return;
    }
    auto ids = episodeIdsOf(audio, playing.episode);
    if (!ids)
        return;
    playing.episodeIds = std::move(*ids);
    // A Japanese episode plays on Sohu; a Mandarin one on the site chosen, once there is one.
    const std::optional<Site> site = audio == Audio::Japanese ? Site::Sohu : playing.site;
    if (site)
        playing.playId = *idForSite(playing.episodeIds, *site);
}

const QString &pageTemplateFor(Series series, Audio audio, std::optional<Site> site) {
    if (series == Series::Movies)
        return letvPageTemplate();
    if (audio == Audio::Japanese)
        return sohuIdPageTemplate();
    // Movies and Japanese episodes ignore the site; a Mandarin episode with no site yet gets the
    // Sohu vid template.
    if (site == Site::Letv)
        return letvPageTemplate();
    if (site == Site::Iqiyi)
        return iqiyiPageTemplate();
    return sohuVidPageTemplate();
}

void deletePlayerPage(const QString &path) { deleteFile(path); }

bool writePlayerPageFile(const QString &path, QStringView pageTemplate, QStringView id) {
    return writeFile(path, text::toGbk(playerPageText(pageTemplate, id)).toStdString());
}

void hidePlayerPage(const QString &path) { setHidden(path); }

bool writePlayerPage(const QString &path, QStringView pageTemplate, QStringView id) {
    // The old page goes first, so a failed write leaves no earlier page behind; the file is hidden
    // whether or not the write succeeded.
    deletePlayerPage(path);
    const bool written = writePlayerPageFile(path, pageTemplate, id);
    hidePlayerPage(path);
    return written;
}

} // namespace core
