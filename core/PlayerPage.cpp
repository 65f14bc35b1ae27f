#include "core/PlayerPage.h"

#include "catalog/Catalog.h"
#include "core/Files.h"
#include "net/Services.h"
#include "text/Gbk.h"
#include "text/Text.h"


namespace core {
namespace {

const std::string kPageHead = "<html style=\"height:100%;margin:0\">\r\n<head>\r\n</head>\r\n"
                              "<body style=\"height:100%;margin:0\">\r\n";
const std::string kPageTail = "\r\n</body>\r\n</html>";

std::string placeholder() { return text::gbk("播放id"); }

std::string host(std::string_view address) { return std::string(address); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool allOf(std::string_view s, bool (*test)(char)) {
    for (char c : s)
        if (!test(c))
            return false;
    return true;
}

// The value of row n, or nothing when the table has no such row.
std::optional<std::string> rowValue(catalog::TableId table, int n) {
    const catalog::Table &t = catalog::tables()[table];
    if (n < 1 || n > t.rowCount())
        return std::nullopt;
    return text::toGbk(t.value(n)).toStdString();
}

// The id of `site` among an episode's ids (Sohu, LeTV, iQiyi), or nothing when the list is shorter.
std::optional<std::string> idForSite(const std::vector<std::string> &ids, Site site) {
    const auto index = static_cast<size_t>(site);
    if (index >= ids.size())
        return std::nullopt;
    return ids[index];
}

} // namespace

const std::string &sohuIdPageTemplate() {
    static const std::string page =
        kPageHead +
        "<embed allownetworking=\"internal\" allowfullscreen=\"true\" allowscriptaccess=\"never\" src=\"" +
        host(net::kPlayerHostAddress) + "/sohu_20140917.swf?id=" + placeholder() +
        "&topBar=0&autoplay=true&rewriteType=5&shareBtn=0&likeBtn=0&topBarFull=0&topBarNor=0&sogouBtn=0\" "
        "type=\"application/x-shockwave-flash\" width=\"100%\" height=\"100%\" style=\"display: block;\">" +
        kPageTail;
    return page;
}

const std::string &sohuVidPageTemplate() {
    static const std::string page =
        kPageHead +
        "<embed allownetworking=\"internal\" allowfullscreen=\"true\" allowscriptaccess=\"never\" src=\"" +
        host(net::kPlayerHostAddress) + "/sohu_20140917.swf?vid=" + placeholder() +
        "&skinNum=1&topBar=0&showRecommend=0&autoplay=true&api_key=5e1f93c07ad2e8b4f61c39a0d7e2b58f&sogouBtn=0\" "
        "type=\"application/x-shockwave-flash\" width=\"100%\" height=\"100%\" style=\"display: block;\">" +
        kPageTail;
    return page;
}

const std::string &letvPageTemplate() {
    static const std::string page =
        kPageHead +
        "<object width='100%' height='100%'><param name='allowFullScreen' value='true'><param name='movie' value='" +
        host(net::kPlayerHostAddress) + "/20150110_letv.swf?autoPlay=1&id=" + placeholder() + "'/><embed src='" +
        host(net::kPlayerHostAddress) + "/20150110_letv.swf?autoPlay=1&id=" + placeholder() +
        "' width='100%' height='100%' allowFullScreen='true' type='application/x-shockwave-flash'/></object> " +
        kPageTail;
    return page;
}

const std::string &iqiyiPageTemplate() {
    static const std::string page =
        kPageHead + "<embed type=\"application/x-shockwave-flash\" src=\"" + host(net::kIqiyiPlayerAddress) +
        "/player/20140730103714/Player.swf?definitionID=" + placeholder() +
        "&menu=false&autoplay=true&cid=qc_100001_100100&=undefined\" width=\"100%\" height=\"100%\" "
        "bgcolor=\"#000000\" quality=\"high\" allowfullscreen=\"true\" allowscriptaccess=\"always\" "
        "wmode=\"opaque\" salign=\"lt\" flashvars=\"\">" +
        kPageTail;
    return page;
}

bool hasPlayIdForm(std::string_view id) {
    if (!id.empty() && allOf(id, isDigit))
        return true;
    if (id.size() >= 2 && id.front() == '*')
        return allOf(id.substr(1), [](char c) { return isDigit(c) || (c >= 'a' && c <= 'z'); });
    constexpr std::string_view tvId = "&tvId=";
    if (id.size() > 32 + tvId.size() && id.substr(32, tvId.size()) == tvId)
        return allOf(id.substr(0, 32), isHexDigit) && allOf(id.substr(32 + tvId.size()), isDigit);
    return false;
}

std::string htmlEscaped(std::string_view text) {
    // GBK trail bytes are 0x40 or above, so none of these bytes is ever half of a character.
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&#39;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

std::string playerPageText(std::string_view pageTemplate, std::string_view id) {
    const std::string safeId = hasPlayIdForm(id) ? std::string(id) : htmlEscaped(id);
    const std::string mark = placeholder();
    return text::replaceMany(pageTemplate, {{mark, safeId}});
}

std::string tencentCoverAddress(std::string_view tencentId) {
    return std::string(net::kTencentVideoAddress) + "/cover/5/53q0eh78q97e4d1/" + text::percentEncoded(tencentId) +
           ".html";
}

std::optional<std::string> markedEpisodeAddress(std::string_view playId) {
    if (playId.find('*') == std::string_view::npos)
        return std::nullopt;
    return tencentCoverAddress(text::textAfterLast(playId, "*"));
}

std::vector<Site> sitesFor(Series series, Audio audio) {
    if (series == Series::Movies)
        return {Site::Letv};
    if (audio == Audio::Japanese)
        return {Site::Sohu};
    return {Site::Sohu, Site::Letv, Site::Iqiyi};
}

std::optional<std::vector<std::string>> episodeIdsOf(Audio audio, int n) {
    using catalog::TableId;
    const std::vector<TableId> tables =
        audio == Audio::Japanese
            ? std::vector<TableId>{TableId::JapaneseSohuIds}
            : std::vector<TableId>{TableId::MandarinSohuIds, TableId::MandarinLetvIds, TableId::MandarinIqiyiIds};
    std::vector<std::string> ids;
    for (TableId table : tables) {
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

const std::string &pageTemplateFor(Series series, Audio audio, std::optional<Site> site) {
    if (series == Series::Movies)
        return letvPageTemplate();
    if (audio == Audio::Japanese)
        return sohuIdPageTemplate();
    if (site == Site::Letv)
        return letvPageTemplate();
    if (site == Site::Iqiyi)
        return iqiyiPageTemplate();
    return sohuVidPageTemplate();
}

void deletePlayerPage(const std::string &path) { deleteFile(path); }

bool writePlayerPageFile(const std::string &path, std::string_view pageTemplate, std::string_view id) {
    return writeFile(path, playerPageText(pageTemplate, id));
}

void hidePlayerPage(const std::string &path) { setHidden(path); }

bool writePlayerPage(const std::string &path, std::string_view pageTemplate, std::string_view id) {
    deletePlayerPage(path);
    const bool written = writePlayerPageFile(path, pageTemplate, id);
    hidePlayerPage(path);
    return written;
}

} // namespace core
