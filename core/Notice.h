#pragma once
// The maker's note page: its three text fields and the newly aired episodes it lists, what the
// newly aired episodes file becomes, and the version test. Texts are GBK.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

struct NotePage {
    std::string version;               // between "版本=[" and "];"
    std::string announcement;          // between "公告=[" and "];"
    std::string description;           // between "更新说明=[" and "];"
    std::vector<std::string> episodes; // the bracketed items between "最新集数=【" and "】"
};

// The page text (decoded from UTF-8) with its markup undone ("&amp;", paragraph and line breaks)
// and its fields cut out. A missing field is the empty text.
NotePage parseNotePage(std::string_view page);

// Every text between `open` and the first `close` after it, trimmed, in order; empty ones are
// skipped. Stops when either marker is missing. Case-sensitive.
std::vector<std::string> collectItems(std::string_view text, std::string_view open, std::string_view close);

// The episode number before the first "|" of the last item; 0 when there is none or it lies
// beyond the range of an int.
int newestEpisodeNumber(const std::vector<std::string> &items);

struct NewlyAiredUpdate {
    std::string fileText; // every item followed by CR LF
    int newEpisodes = 0;  // the newest number minus the catalogue's rows
};
// What the newly aired episodes file becomes when the items name an episode newer than the
// catalogue's rows and the file does not already hold exactly these items; nothing otherwise. (A
// page that lists fewer items than its newest number would otherwise restart the program at
// every start.)
std::optional<NewlyAiredUpdate> newlyAiredUpdate(const std::vector<std::string> &items, int catalogueRows,
                                                 std::string_view currentFile);
// "成功更新" + n + "集，点击确定完成更新"
std::string newlyAiredMessage(int newEpisodes);

// True when the remote version is newer than the local one by more than 1e-7. A missing or
// non-numeric version counts as 0.
bool isNewerVersion(std::string_view localVersion, std::string_view remoteVersion);

// True for an address that may be requested or handed to the browser: "http://" or "https://"
// (any case), a host, and no control character (CR, LF, NUL, ...) anywhere.
bool isWebAddress(std::string_view address);

} // namespace core
