#pragma once
// The main window: the series and audio choice, the episode count, the TV page with its episode
// lists, search field, thumbnail and preview bar, and the movie page with its poster wall.
//
// Controls keep their form names as object names (the comment beside each member), so a running
// program's controls are found by the same names.

#include "app/PlayHistory.h"
#include "core/ProgramState.h"
#include "playback/PlayRequest.h"
#include "ui/ComboBox.h"
#include "ui/EpisodeDetails.h"
#include "ui/EpisodeList.h"
#include "ui/EpisodeListView.h"
#include "ui/PictureBox.h"
#include "ui/PngControl.h"
#include "ui/PosterWall.h"
#include "ui/SlidePreview.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>

namespace app {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The window works on `state`, which outlives it.
    explicit MainWindow(core::ProgramState &state, QWidget *parent = nullptr);
    ~MainWindow() override;

    core::ProgramState &state() const { return state_; }
    ui::EpisodeList *episodeList() const { return episodeList_; }
    // The movie page's poster wall, filled now if start-up has not filled it yet.
    ui::PosterWall *posterWall() {
        fillMoviePage();
        return posterWall_;
    }
    bool moviePageFilled() const { return moviePageFilled_; }
    ui::EpisodeDetails *episodeDetails() const { return episodeDetails_; }
    ui::SlidePreview *slidePreview() const { return slidePreview_; }

    // The watch history, opened after the first paint.
    PlayHistory *playHistory() const { return history_; }
    // The "观看记录" window while it is open.
    QWidget *historyWindow() const { return historyWindow_; }
    // Plays `play` as choosing its row (or poster) and pressing "播放" does, showing its series and
    // audio first; a Mandarin episode plays on the play's site.
    void playEpisode(const core::Play &play);
    // "继续观看": the episode after the last one played in the series and audio shown.
    void continueWatching();
    // "观看记录".
    void showHistory();

    // Another start of the program handed over to this one: the window comes to the front,
    // un-minimised, with the window open over it (a message box, the update window) above it.
    void comeToFront();

signals:
    // The window is about to be destroyed: secondary windows close on it.
    void closing();

protected:
    void closeEvent(QCloseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void buildControls();
    void buildChoices(QWidget *client);
    void buildTvPage(QWidget *page);
    void buildMoviePage(QWidget *page);
    void buildSearchArea(QWidget *client);
    void setFocusRules();
    void nameControls();
    void connectParts();
    void buildMenus();
    void applyLook();
    void onCreated();
    void layOutPosterPage();
    void onDestroying();
    void bindPosterControls();
    void fillMoviePage();
    void onHoverPictureMoved(ui::PictureBox *canvas, QPoint mouse);
    // The watched and new marks of the lists, for the series and audio shown.
    void showMarks();
    // The history's first snapshot: the episodes new since the last start, and their notification.
    void onHistoryLoaded();
    void playTvRow(const core::Play &play);

    core::ProgramState &state_;
    ui::EpisodeList *episodeList_ = nullptr;
    ui::PosterWall *posterWall_ = nullptr;
    bool moviePageFilled_ = false;
    ui::SlidePreview *slidePreview_ = nullptr;
    ui::EpisodeDetails *episodeDetails_ = nullptr;
    playback::ListPlayRequest *listPlayRequest_ = nullptr;
    playback::PosterPlayRequest *posterPlayRequest_ = nullptr;
    // The two picture controls bound at start: the poster overlay and its play button.
    ui::PngPictureBox posterOverlay_;
    ui::PngButton posterPlayButton_;
    bool destroyed_ = false;
    PlayHistory *history_ = nullptr;
    QPointer<QWidget> historyWindow_;
    // The episodes new since the last start, per audio of the TV series (index: core::Audio).
    QSet<int> freshEpisodes_[2];

    // Above the pages.
    ui::PictureBox *logo_;       // 画板2
    QFrame *searchBox_;          // 外形框4: frames the search field
    ui::PictureBox *magnifier_;  // 图片框3
    QLineEdit *searchField_;     // 编辑框1
    ui::PictureBox *clearCross_; // 画板4
    ui::ComboBox *seriesChoice_; // 组合框1: "TV版", "剧场版"
    ui::ComboBox *audioChoice_;  // 组合框2: "日语", "国语"
    QLabel *updatedTo_;          // 标签10 "更新至"
    QLabel *episodeCount_;       // 标签11
    QLabel *episodeUnit_;        // 标签12 "集"
    QStackedWidget *pages_;      // 高级选择夹1: page 0 the TV series, page 1 the movies
    QWidget *tvPage_ = nullptr, *moviePage_ = nullptr;

    // The TV page: lists and search.
    QLabel *numberHeading_;              // 标签2
    QLabel *titleHeading_;               // 标签3
    ui::EpisodeListView *tvList_;        // 超级列表框1: the episodes of the audio shown
    ui::EpisodeListView *searchResults_; // 超级列表框2: the rows the search text finds
    QLabel *resultCount_;                // 标签8 "搜索到 n 个结果"
    ui::PictureBox *noResultPicture_;    // 图片框1

    // The TV page: the chosen episode.
    ui::PictureBox *thumbnail_;    // 画板1
    ui::PictureBox *detailBanner_; // 图片框2: covers the details until the first click
    QLabel *episodeHeading_;       // 标签4 "名侦探岚影  第n集"
    QLabel *episodeTitle_;         // 标签5
    QPushButton *playButton_;      // 超级按钮1 "播放"
    ui::PictureBox *playPicture_;  // 画板5

    // The TV page: the slide preview.
    QLabel *previewTime_;            // 标签7
    QProgressBar *previewBar_;       // 进度条1
    QLabel *previewState_;           // 标签1
    ui::PictureBox *previewFrame_;   // 图片框4
    ui::PictureBox *previewPicture_; // 画板3, inside the frame
    QLabel *previewPointer_;         // 透明标签1

    // The movie page: the poster wall.
    QFrame *movieFrame_;                    // 外形框3
    QScrollBar *posterScrollBar_;           // 多功能条1
    QFrame *posterViewport_;                // 外形框2
    QFrame *posterSheet_;                   // 外形框1: the wall the posters lie on
    QFrame *posterTemplate_;                // 外形框_边框: the frame every poster is copied from
    ui::PictureBox *posterTemplatePicture_; // 图片框5
    QLabel *posterTemplateCaption_;         // 标签9
    ui::PictureBox *hoverOverlay_;          // 图片框6: laid over the poster under the mouse
    QPushButton *hoverPlayButton_;          // 按钮1
};

} // namespace app
