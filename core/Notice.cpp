#include "core/Notice.h"

#include "core/Configuration.h"
#include "text/Gbk.h"
#include "text/Text.h"

namespace core {

NotePage parseNotePage(std::string_view page) {
    const std::string text = text::replaceMany(page, {{"&amp;", "&"}, {"</p><p>", "\r\n"}, {"<br/>", "\r\n"}});
    NotePage note;
    note.version = text::textBetween(text, text::gbk("版本=["), "];");
    note.announcement = text::textBetween(text, text::gbk("公告=["), "];");
    note.description = text::textBetween(text, text::gbk("更新说明=["), "];");
    note.episodes = collectItems(text::textBetween(text, text::gbk("最新集数=【"), text::gbk("】")), "[", "]");
    return note;
}

std::vector<std::string> collectItems(std::string_view text, std::string_view open, std::string_view close) {
    std::vector<std::string> items;
    int from = 1;
    for (;;) {
        const int openAt = text::findForward(text, open, from);
        if (openAt < 0)
            break;
        const int inside = openAt + static_cast<int>(open.size());
        const int closeAt = text::findForward(text, close, inside);
        if (closeAt < 0)
            break;
        std::string item = text::trimBlanks(text.substr(static_cast<size_t>(inside - 1),
                                                        static_cast<size_t>(closeAt - inside)));
        if (item.empty()) {
            from = openAt + 1;
        } else {
            items.push_back(std::move(item));
            from = closeAt;
        }
    }
    return items;
}

int newestEpisodeNumber(const std::vector<std::string> &items) {
    if (items.empty())
        return 0;
    const std::string &last = items.back();
    const size_t bar = last.find('|');
    if (bar == std::string::npos)
        return 0;
    // A number beyond an int is no episode count the catalogue can reach: it counts as none.
    const double number = leadingNumber(std::string_view(last).substr(0, bar));
    return number < 2147483648.0 ? static_cast<int>(number) : 0;
}

std::optional<NewlyAiredUpdate> newlyAiredUpdate(const std::vector<std::string> &items, int catalogueRows,
                                                 std::string_view currentFile) {
    const int newest = newestEpisodeNumber(items);
    if (items.empty() || catalogueRows >= newest)
        return std::nullopt;
    NewlyAiredUpdate update;
    for (const std::string &item : items)
        update.fileText += item + "\r\n";
    if (update.fileText == currentFile)
        return std::nullopt;
    update.newEpisodes = newest - catalogueRows;
    return update;
}

std::string newlyAiredMessage(int newEpisodes) {
    return text::gbk("成功更新") + std::to_string(newEpisodes) + text::gbk("集，点击确定完成更新");
}

bool isNewerVersion(std::string_view localVersion, std::string_view remoteVersion) {
    return leadingNumber(localVersion) - leadingNumber(remoteVersion) < -0.0000001;
}

bool isWebAddress(std::string_view address) {
    for (const char c : address) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            return false;
    }
    const std::string lower = text::asciiLower(address.substr(0, 8));
    size_t hostAt = 0;
    if (lower.rfind("http://", 0) == 0)
        hostAt = 7;
    else if (lower.rfind("https://", 0) == 0)
        hostAt = 8;
    else
        return false;
    return hostAt < address.size() && address[hostAt] != '/' && address[hostAt] != ':' && address[hostAt] != ' ';
}

} // namespace core
