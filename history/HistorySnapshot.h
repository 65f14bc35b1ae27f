#pragma once
// What the watch history holds, as plain values: one play, and the snapshot a load hands to the
// window. Series, audio and site are the program's enum values as ints, so this library stays
// below the program logic; callers convert.

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QSet>
#include <QString>

#include <optional>

namespace history {

// One play of an episode.
struct PlayRecord {
    int series = 0;
    int audio = 0;
    int episode = 0; // 1-based
    int site = 0;
    QDateTime playedAt; // an invalid time is stamped with the time of recording

    bool operator==(const PlayRecord &) const = default;
};

// One episode list: a series in one audio.
struct Track {
    int series = 0;
    int audio = 0;

    auto operator<=>(const Track &) const = default;
};

// What can be done with the history file.
enum class Access {
    ReadWrite,
    ReadOnly, // written by a newer program: read, never written, never downgraded
    None,     // no file could be opened: every call does nothing
};

// Something the user should be told once; set in the first snapshot after it happened.
enum class Notice {
    None,
    DamagedFileMovedAside, // a damaged or foreign file was renamed (movedAsidePath) and a fresh one made
    NotAvailable,          // the location cannot be written or the file not opened: no history this run
    NewerFormatReadOnly,   // the file is read but plays are not recorded
};

struct Snapshot {
    Access access = Access::ReadWrite;
    Notice notice = Notice::None;
    QString movedAsidePath;

    QMap<Track, QSet<int>> watched;    // episodes played at least once
    QMap<Track, PlayRecord> lastPlayed; // the newest play of each list
    QList<PlayRecord> latest;           // the newest plays, newest first
    QMap<Track, int> knownEpisodes;     // episode counts remembered at the last start
};

// The episode to offer for "continue watching" in a list of `episodeCount` episodes: the one after
// the last played, 1 when none was played, nothing when the last played was the list's last.
std::optional<int> nextToContinue(const Snapshot &snapshot, int series, int audio, int episodeCount);

} // namespace history

Q_DECLARE_METATYPE(history::PlayRecord)
Q_DECLARE_METATYPE(history::Snapshot)
