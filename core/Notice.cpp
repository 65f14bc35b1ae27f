/*
 * Turns the maker's note page into its fields and works out what follows from them. The body is
 * cut at its first NUL and read as UTF-8. parseNotePage then undoes the markup and cuts out the
 * text fields and the bracketed episode items, using collectItems for the items. newlyAiredUpdate
 * compares the newest listed number with the catalogue's rows and the file already on disk.
 * isNewerVersion and isWebAddress test the version text and an address.
 */
#include "core/Notice.h"

#include "core/Configuration.h"
#include "text/Gbk.h"
#include "text/Text.h"

namespace core {

QString notePageText(std::string_view body) {
    // find returns npos when there is no NUL, and substr(0, npos) keeps the whole body.
    const std::string_view text = body.substr(0, body.find('\0'));
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

NotePage parseNotePage(QStringView page) {
    const QString text = text::replaceMany(page, {{u"&amp;", u"&"}, {u"</p><p>", u"\r\n"}, {u"<br/>", u"\r\n"}});
    NotePage note;
    note.version = text::textBetween(text, u"版本=[", u"];");
    note.announcement = text::textBetween(text, u"公告=[", u"];");
    note.description = text::textBetween(text, u"更新说明=[", u"];");
    note.episodes = collectItems(text::textBetween(text, u"最新集数=【", u"】"), u"[", u"]");
    return note;
}

QStringList collectItems(QStringView text, QStringView open, QStringView close) {
    QStringList items;
    qsizetype from = 0;
    for (;;) {
        const qsizetype openAt = text::findForward(text, open, from);
        if (openAt < 0)
            break;
        const qsizetype inside = openAt + open.size();
        const qsizetype closeAt = text::findForward(text, close, inside);
        if (closeAt < 0)
            break;
        QString item = text::trimBlanks(text.sliced(inside, closeAt - inside));
        if (item.isEmpty()) {
            // An empty item moves the search only one past its opener, so "[][b]" still yields
            // "b": after "[]" the next "[" is found at index 2 and its "b" is kept.
            from = openAt + 1;
        } else {
            items.push_back(std::move(item));
            from = closeAt;
        }
    }
    return items;
}

int newestEpisodeNumber(const QStringList &items) {
    if (items.isEmpty())
        return 0;
    const QString &last = items.back();
    const qsizetype bar = last.indexOf(u'|');
    if (bar < 0)
        return 0;
    // A number beyond an int is no episode count the catalogue can reach: it counts as none.
    const double number = leadingDecimal(QStringView(last).first(bar));
    return number < 2147483648.0 ? static_cast<int>(number) : 0;
}

std::optional<NewlyAiredUpdate> newlyAiredUpdate(const QStringList &items, int catalogueRows,
                                                 std::string_view currentFile) {
    const int newest = newestEpisodeNumber(items);
    // Without a "|" in the last item newest is 0, so any row count of 0 or more returns nothing
    // here. With a last item "12|…" and 10 rows, the code goes on and reports 2 new episodes.
    if (items.isEmpty() || catalogueRows >= newest)
        return std::nullopt;
    NewlyAiredUpdate update;
    // The newly aired episodes file is GBK on disk, CR LF after every line.
    for (const QString &item : items)
        update.fileText += text::toGbk(item).toStdString() + "\r\n";
    // Identical bytes mean these items are on disk already, so no update is answered.
    if (update.fileText == currentFile)
        return std::nullopt;
    update.newEpisodes = newest - catalogueRows;
    return update;
}

QString newlyAiredMessage(int newEpisodes) {
    return QStringLiteral("成功更新") + QString::number(newEpisodes) + QStringLiteral("集，点击确定完成更新");
}

bool isNewerVersion(QStringView localVersion, QStringView remoteVersion) {
    // Local "1.2" and remote "1.3" give -0.1, below the tolerance, so the result is true; equal
    // versions give 0 and false.
    return leadingDecimal(localVersion) - leadingDecimal(remoteVersion) < -0.0000001;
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
