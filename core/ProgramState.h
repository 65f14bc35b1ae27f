#pragma once
// The program's state: what the main window shows, the episode last chosen in its lists, and what
// is being played. One ProgramState is made by the program entry (or a test) and lent to the
// windows; it is used on the GUI thread only. Background jobs never read it: each gets a copy of
// what it needs when it is started.
//
// Series, audio and site are enums here; a name is made only where one is shown. Texts are
// QString; paths too.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

enum class Series { Tv, Movies };
enum class Audio { Japanese, Mandarin };
// The sites that play inside the program, in the order the mini player lists them.
enum class Site { Sohu, Letv, Iqiyi };

// The site's name as the mini player shows it: "搜狐", "乐视" or "爱奇艺".
QString siteName(Site site);

// The episode row last clicked in the main window's lists.
struct ChosenEpisode {
    int number = 0;      // 1-based row number; 0 while nothing has been chosen
    QString title;
    QStringList playIds; // Japanese: [Sohu]; Mandarin: [Sohu, LeTV, iQiyi]
    QString thumbUrl;    // Mandarin only
    QString pptvId;      // Mandarin only
};

// The caption of a play: "正在播放：  " + the episode list's item text "第" + n + "集  " + title.
QString playingCaption(QStringView episodeItem);
QString episodeItem(int number, QStringView title);

// What is being played.
struct NowPlaying {
    int episode = 0;          // 1-based episode or movie number; 0 until the first play
    QString caption;          // "正在播放：  第" + n + "集  " + title
    std::optional<Site> site; // none until the mini player first fills
    QString playId;           // the id that goes into the player page
    QStringList episodeIds;   // the played episode's ids, one per site, as in ChosenEpisode
};

// A play the user started ("播放", the mini player's steps, episode and site changes), as the
// watch history keeps it. The trailer is no play.
struct Play {
    Series series = Series::Tv;
    Audio audio = Audio::Japanese;
    int episode = 0;          // 1-based episode or movie number
    std::optional<Site> site; // none: played outside the program, in the system browser
};

// What the maker's note page says, and where the new program file is: filled by the remote
// notice at start-up, read by the menu item "公告" and the update window.
struct RemoteNotice {
    QString remoteVersion;         // the newest version, a decimal text such as "1.3"
    QString announcementText;      // lines joined by CR LF
    QString updateDescription;     // items separated by "；"
    std::string updateFileAddress; // http or https address of the new program file, as requested
};

// The feedback window's visit of the message board: the board's code and the visit's cookies, as
// the board's addresses and the request's header carry them.
struct BoardSession {
    std::string code;
    std::string cookies;
};

struct ProgramState {
    Series series = Series::Tv;
    Audio audio = Audio::Japanese;
    ChosenEpisode chosen;
    NowPlaying playing;
    // False after a play request: the mini player's next activation fills it.
    bool miniPlayerFilled = false;
    // True while one of the main window's hover effects holds the mouse capture.
    bool hoverCapture = false;

    QString playerPagePath;   // run directory + "岚影目录.htm"
    QString configPath;       // documents folder + "岚影迷_配置.ini"; empty without a documents folder
    QString localVersion;     // the installed version, "1.2" or newer

    RemoteNotice notice;
    BoardSession board;

    // Told of every play as it starts, before its page loads (the watch history); may be empty.
    std::function<void(const Play &)> playStarted;
};

// The play `state.playing` names now, in the series and audio shown (a movie in the mini player
// is always the Japanese one: the Mandarin movies play in the system browser).
Play currentPlay(const ProgramState &state);
// Tells `state.playStarted` of `play`, if anyone listens.
void reportPlay(const ProgramState &state, const Play &play);

} // namespace core
