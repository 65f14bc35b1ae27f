/*
 * Wraps a history::WatchHistory whose calls are carried out by its worker, and keeps a local
 * snapshot that every play updates at once. start creates the history lazily, and record, clear,
 * rememberKnownEpisodes and afterQueuedWork call it first. Plays recorded before the file's
 * snapshot arrives are kept and replayed onto it in onLoaded. A clear made before the load sets a
 * flag, so the plays in the arriving snapshot are dropped. The toRecord and toPlay conversions
 * turn the core enums into the history's integers and back.
 */
#include "app/PlayHistory.h"

#include "core/Places.h"
#include "history/WatchHistory.h"
#include "ui/MessageBox.h"

#include <QFileInfo>
#include <QTimer>

namespace app {
namespace {

// A play in the system browser has no site of the program's: the history keeps it as this.
constexpr int kSystemBrowserSite = -1;

// This builds the same key that count builds from a record's series and audio numbers.
history::Track trackOf(core::Series series, core::Audio audio) {
    return {static_cast<int>(series), static_cast<int>(audio)};
}

// The empty string for Notice::None is what tellNotice takes as nothing to show.
QString noticeText(const history::Snapshot &snapshot) {
    switch (snapshot.notice) {
    case history::Notice::DamagedFileMovedAside:
        return QStringLiteral("观看记录文件损坏了，已改名保存为：\n%1\n观看记录将重新开始。").arg(snapshot.movedAsidePath);
    case history::Notice::NotAvailable:
        return QStringLiteral("无法打开观看记录文件，这次观看的剧集不会被记下。");
    case history::Notice::NewerFormatReadOnly:
        return QStringLiteral("观看记录来自更新版本的岚影迷，这次只能查看，不会记下新的观看。");
    case history::Notice::None:
        break;
    }
    return {};
}

} // namespace

PlayHistory::PlayHistory(QObject *parent) : QObject(parent) {}

PlayHistory::~PlayHistory() = default;

void PlayHistory::start() {
    // A second call does nothing, so callers may call start freely.
    if (history_)
        return;
    const QString folder = core::appDataFolder();
    const QString path = folder.isEmpty() ? QString() : folder + core::kHistoryFileName;
    // An empty data folder gives an empty path: hadFile_ stays false, and the history gets that
    // empty path.
    hadFile_ = !path.isEmpty() && QFileInfo::exists(path);
    history_ = std::make_unique<history::WatchHistory>(path);
    // Connected before load() so that the snapshot signal cannot be missed.
    connect(history_.get(), &history::WatchHistory::loaded, this, &PlayHistory::onLoaded);
    history_->load();
}

void PlayHistory::record(const core::Play &play) {
    start();
    const history::PlayRecord record = toRecord(play, QDateTime::currentDateTime());
    history_->record(record);
    // Before the load, the record is also kept for replay onto the arriving snapshot. After the
    // load, counting it once below is enough.
    if (!loaded_)
        recordedBeforeLoad_.append(record);
    count(record);
    emit changed();
}

void PlayHistory::clear() {
    start();
    history_->clear();
    recordedBeforeLoad_.clear();
    // After the load, the flag is false. Before it, the snapshot on its way predates this clear
    // and must be emptied when it arrives.
    clearedBeforeLoad_ = !loaded_;
    // knownEpisodes is left as it is, so the counts remembered at the last start survive a clear.
    snapshot_.watched.clear();
    snapshot_.lastPlayed.clear();
    snapshot_.latest.clear();
    emit changed();
}

void PlayHistory::rememberKnownEpisodes(core::Series series, core::Audio audio, int count) {
    start();
    history_->rememberKnownEpisodes(static_cast<int>(series), static_cast<int>(audio), count);
}

void PlayHistory::afterQueuedWork(std::function<void()> done) {
    start();
    // The worker answers calls in order: the answer to this read comes after every earlier call.
    connect(history_.get(), &history::WatchHistory::latestLoaded, this, [done = std::move(done)] { done(); },
            Qt::SingleShotConnection);
    // Only one record is asked for; the answer serves as a marker that the earlier calls are done,
    // and its content is ignored.
    history_->latest(1);
}

void PlayHistory::count(const history::PlayRecord &play) {
    const history::Track track{play.series, play.audio};
    // watched is a set, so the same episode played twice is counted once.
    snapshot_.watched[track].insert(play.episode);
    snapshot_.lastPlayed[track] = play;
    snapshot_.latest.prepend(play);
    // The list is newest first. Once it is full, each new play pushes the oldest one out.
    while (snapshot_.latest.size() > history::WatchHistory::kDefaultLatestCount)
        snapshot_.latest.removeLast();
}

void PlayHistory::onLoaded(const history::Snapshot &snapshot) {
    // Any later snapshot is ignored: the local one has moved on since the first.
    if (loaded_)
        return;
    // The load was queued before any play: the plays recorded meanwhile come after the snapshot.
    snapshot_ = snapshot;
    if (clearedBeforeLoad_) {
        snapshot_.watched.clear();
        snapshot_.lastPlayed.clear();
        snapshot_.latest.clear();
    }
    // Replayed in the order recorded, so lastPlayed ends at the last play and latest stays newest
    // first.
    for (const history::PlayRecord &play : std::as_const(recordedBeforeLoad_))
        count(play);
    recordedBeforeLoad_.clear();
    loaded_ = true;
    tellNotice(snapshot);
    emit loaded();
    // loaded comes before changed, so listeners of changed already see isLoaded() true.
    emit changed();
}

void PlayHistory::tellNotice(const history::Snapshot &snapshot) {
    const QString text = noticeText(snapshot);
    if (text.isEmpty())
        return;
    // Told from the event loop, not from inside the load's signal.
    QTimer::singleShot(0, this, [text] { ui::messageBox(text, ui::Information, QStringLiteral("温馨提示：")); });
}

QSet<int> PlayHistory::watched(core::Series series, core::Audio audio) const {
    // value() gives an empty set for a track with no plays.
    return snapshot_.watched.value(trackOf(series, audio));
}

std::optional<int> PlayHistory::knownEpisodes(core::Series series, core::Audio audio) const {
    const auto found = snapshot_.knownEpisodes.constFind(trackOf(series, audio));
    if (found == snapshot_.knownEpisodes.cend())
        return std::nullopt;
    return *found;
}

std::optional<core::Play> PlayHistory::lastPlayed(core::Series series, core::Audio audio) const {
    const auto found = snapshot_.lastPlayed.constFind(trackOf(series, audio));
    if (found == snapshot_.lastPlayed.cend())
        return std::nullopt;
    return toPlay(*found);
}

QList<PastPlay> PlayHistory::latest() const {
    QList<PastPlay> plays;
    plays.reserve(snapshot_.latest.size());
    for (const history::PlayRecord &record : snapshot_.latest)
        plays.append({toPlay(record), record.playedAt});
    return plays;
}

std::optional<int> PlayHistory::nextToContinue(core::Series series, core::Audio audio, int episodeCount) const {
    return history::nextToContinue(snapshot_, static_cast<int>(series), static_cast<int>(audio), episodeCount);
}

history::PlayRecord PlayHistory::toRecord(const core::Play &play, const QDateTime &playedAt) {
    // A play with no site is stored as kSystemBrowserSite.
    return {static_cast<int>(play.series), static_cast<int>(play.audio), play.episode,
            play.site ? static_cast<int>(*play.site) : kSystemBrowserSite, playedAt};
}

core::Play PlayHistory::toPlay(const history::PlayRecord &record) {
    core::Play play;
    // Any series number other than Movies becomes Tv, and any audio number other than Mandarin
    // becomes Japanese.
    play.series = record.series == static_cast<int>(core::Series::Movies) ? core::Series::Movies : core::Series::Tv;
    play.audio = record.audio == static_cast<int>(core::Audio::Mandarin) ? core::Audio::Mandarin : core::Audio::Japanese;
    play.episode = record.episode;
    // Only numbers from Sohu through Iqiyi become a site. Any other number, such as the system
    // browser's, leaves play.site empty.
    if (record.site >= static_cast<int>(core::Site::Sohu) && record.site <= static_cast<int>(core::Site::Iqiyi))
        play.site = static_cast<core::Site>(record.site);
    return play;
}

} // namespace app
