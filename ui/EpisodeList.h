#pragma once
// The TV page's episode list and search: which series and audio are shown, the fill-or-filter job
// that fills the list on a worker and filters it by the search text, and the search field.

#include "core/ProgramState.h"
#include "core/Threads.h"
#include "search/TitleForms.h"
#include "ui/ComboBox.h"
#include "ui/EpisodeListView.h"
#include "ui/PictureBox.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QStackedWidget>

#include <memory>
#include <vector>

namespace ui {

// The search forms of the newly aired titles, in file order, once a worker has folded them.
using AiredForms = std::shared_ptr<const std::vector<search::TitleForms>>;

// The main window's controls the episode list works with.
struct EpisodeListControls {
    EpisodeListView *allEpisodes;    // 超级列表框1
    EpisodeListView *searchResults;  // 超级列表框2
    QLineEdit *searchField;          // 编辑框1
    QLabel *resultCount;             // 标签8
    PictureBox *noResultPicture;     // 图片框1
    PictureBox *clearCross;          // 画板4
    ComboBox *seriesChoice;          // 组合框1
    ComboBox *audioChoice;           // 组合框2
    QLabel *episodeCount;            // 标签11
    QStackedWidget *pages;           // 高级选择夹1
    QWidget *magnifier;              // 图片框3
    QWidget *previewTimeLabel;       // 标签7
};

inline constexpr unsigned kPlaceholderColor = 0xC0C0C0; // light grey
inline constexpr unsigned kSearchTextColor = 0xFF8800;  // red 0, green 136, blue 255

class EpisodeList : public QObject {
    Q_OBJECT
public:
    EpisodeList(const EpisodeListControls &controls, core::ProgramState &state, QObject *parent = nullptr);

    // Starts one fill-or-filter job on the pool, which cancels the one before: it fills the list
    // when it is empty and, in search mode, filters it by the search text. Only the newest job's
    // rows are shown.
    void startFillOrFilterJob();

    // The first fill, on the GUI thread: puts the rows of the chosen audio's list, built from the
    // catalogue, into the empty list at once, as a fill job would, so that the window's first
    // paint shows them. A list that has rows already gets a fill job instead.
    void fillNow();

    // Folds the newly aired titles on a worker (slow to start: for after the first paint). Until
    // their forms are back the search finds those rows by their text as typed only.
    void foldNewlyAiredTitles();

    // Event handlers, on the GUI thread.
    void onSeriesChosen(int index);
    void onAudioChosen(int index);
    void onListClosed();
    void onSearchFocusIn();
    void onSearchFocusOut();
    void onSearchTextChanged(const QString &text);
    void onClearCrossReleased();

    // The placeholder shown in an empty search field, "查找".
    static const QString &placeholder();

signals:
    // A fill job has put its rows into the list.
    void filled();

private:
    void showPlaceholder();
    bool searching() const;
    // What a fill-or-filter job starts from, read from the controls when it is started.
    struct FillOrFilter {
        bool searching = false, mandarin = false;
        EpisodeRows rows; // the list's rows; none or empty: the job fills the list first
        QString searchText;
        AiredForms aired;
    };
    void filter(const core::JobToken &job, const EpisodeRows &rows, const QString &searchText);
    // GUI thread: a job's result, shown while it is the newest.
    void showFill(const EpisodeRows &rows, bool mandarin);
    void showAiredForms(AiredForms forms);
    void showMatches(const EpisodeRows &rows, std::vector<int> matches, bool emptyNeedle);

    EpisodeListControls c_;
    core::ProgramState &state_;
    core::JobLane jobs_;
    core::JobLane foldJobs_;
    AiredForms airedForms_;
};

} // namespace ui
