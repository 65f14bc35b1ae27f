#pragma once
// The maker's note page: its three text fields and the newly aired episodes it lists, what the
// newly aired episodes file becomes, and the version test.

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>

namespace core {

struct NotePage {
    QString version;      // between "版本=[" and "];"
    QString announcement; // between "公告=[" and "];"
    QString description;  // between "更新说明=[" and "];"
    QStringList episodes; // the bracketed items between "最新集数=【" and "】"
};

// The note page's body as the server sends it (UTF-8), as text up to its first NUL.
QString notePageText(std::string_view body);

// The page text with its markup undone ("&amp;", paragraph and line breaks) and its fields cut
// out. A missing field is the empty text.
NotePage parseNotePage(QStringView page);

// Every text between `open` and the first `close` after it, trimmed, in order; empty ones are
// skipped. Stops when either marker is missing. Case-sensitive.
QStringList collectItems(QStringView text, QStringView open, QStringView close);

// The episode number before the first "|" of the last item; 0 when there is none or it lies
// beyond the range of an int.
int newestEpisodeNumber(const QStringList &items);

struct NewlyAiredUpdate {
    std::string fileText; // the file's bytes: every item in GBK followed by CR LF
    int newEpisodes = 0;  // the newest number minus the catalogue's rows
};
// What the newly aired episodes file becomes when the items name an episode newer than the
// catalogue's rows and the file does not already hold exactly these items; nothing otherwise. (A
// page that lists fewer items than its newest number would otherwise restart the program at
// every start.) A character GBK cannot hold is written as "?".
std::optional<NewlyAiredUpdate> newlyAiredUpdate(const QStringList &items, int catalogueRows,
                                                 std::string_view currentFile);
// "成功更新" + n + "集，点击确定完成更新"
QString newlyAiredMessage(int newEpisodes);

// True when the remote version is newer than the local one by more than 1e-7. A missing or
// non-numeric version counts as 0.
bool isNewerVersion(QStringView localVersion, QStringView remoteVersion);

// True for an address that may be requested or handed to the browser: "http://" or "https://"
// (any case), a host, and no control character (CR, LF, NUL, ...) anywhere.
bool isWebAddress(std::string_view address);

} // namespace core
