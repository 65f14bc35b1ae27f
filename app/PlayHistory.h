#pragma once
// The program's watch history: its one history::WatchHistory, opened after the main window's first
// paint in the application data folder, and what the windows read of it: the loaded snapshot, kept
// current by every play as it is recorded, so marks and lists follow a play at once without
// waiting for the file. The program's series, audio and site become the history's numbers here and
// nowhere else.

#include "core/ProgramState.h"
#include "history/HistorySnapshot.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace history {
class WatchHistory;
}

namespace app {

// One play as the history window lists it.
struct PastPlay {
    core::Play play;
    QDateTime playedAt;
};

class PlayHistory : public QObject {
    Q_OBJECT
public:
    explicit PlayHistory(QObject *parent = nullptr);
    // Writes still queued are carried out first.
    ~PlayHistory() override;

    // Opens and loads the history file (core::appDataFolder() + history.sqlite); nothing once
    // started. GUI thread.
    void start();
    bool isStarted() const { return history_ != nullptr; }
    // The file's snapshot has arrived.
    bool isLoaded() const { return loaded_; }
    // Whether a history file was there when start() looked: not so on the program's first start.
    bool hadFile() const { return hadFile_; }

    // Hands the play to the history's worker at once (starting the history if need be) and counts
    // it in the snapshot now.
    void record(const core::Play &play);
    // Forgets every play (the known episode counts stay).
    void clear();
    // Remembers how many episodes a list has at this start, for the next start.
    void rememberKnownEpisodes(core::Series series, core::Audio audio, int count);
    // Calls `done` on the GUI thread once the history's worker has carried out every call made
    // before this one; never when the history cannot be read.
    void afterQueuedWork(std::function<void()> done);

    // What is known now: the loaded snapshot with every play recorded since.
    const history::Snapshot &snapshot() const { return snapshot_; }
    QSet<int> watched(core::Series series, core::Audio audio) const;
    // The count remembered at the last start, if any.
    std::optional<int> knownEpisodes(core::Series series, core::Audio audio) const;
    std::optional<core::Play> lastPlayed(core::Series series, core::Audio audio) const;
    // The newest plays, newest first.
    QList<PastPlay> latest() const;
    // The episode "继续观看" plays in a list of `episodeCount` episodes (see history::nextToContinue).
    std::optional<int> nextToContinue(core::Series series, core::Audio audio, int episodeCount) const;

    // The conversions between the program's plays and the history's records.
    static history::PlayRecord toRecord(const core::Play &play, const QDateTime &playedAt);
    static core::Play toPlay(const history::PlayRecord &record);

signals:
    // The file's snapshot arrived (once).
    void loaded();
    // What snapshot() holds changed: a play, the load, the clearing.
    void changed();

private:
    void onLoaded(const history::Snapshot &snapshot);
    void count(const history::PlayRecord &play);
    void tellNotice(const history::Snapshot &snapshot);

    std::unique_ptr<history::WatchHistory> history_;
    history::Snapshot snapshot_;
    QList<history::PlayRecord> recordedBeforeLoad_; // not in the loaded snapshot, added to it
    bool loaded_ = false;
    bool clearedBeforeLoad_ = false; // the snapshot on its way holds plays already cleared
    bool hadFile_ = false;
};

} // namespace app
