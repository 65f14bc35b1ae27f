#pragma once
// The mini player: the embedded browser showing the player page, and below it the previous and
// next buttons, the episode list, the site list and "置顶". A play request leaves the episode and
// caption in the program state; the window's first activation afterwards fills it and loads the
// page.
//
// Controls keep their form names as object names (超文本浏览框1, 超级按钮1, ...), so a running
// program's controls are found by the same names.

#include "core/ProgramState.h"
#include "ui/ComboBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace mpris {
class MediaPlayerService;
}

namespace playback {

class MiniPlayerWindow : public QWidget {
    Q_OBJECT
public:
    explicit MiniPlayerWindow(core::ProgramState &state, QWidget *parent = nullptr);
    ~MiniPlayerWindow() override;

    // The window's size at first and its limits, frame included, like the layout's measures.
    static constexpr int kWidth = 976, kHeight = 646;
    static constexpr int kMinWidth = 699, kMinHeight = 391, kMaxWidth = 5000, kMaxHeight = 5000;

    QWidget *browser;              // 超文本浏览框1: the embedded browser (see Browser.h)
    QFrame *controlStrip;          // 外形框1: the strip under the browser
    QPushButton *previousButton;   // 超级按钮1 "上一集"
    QPushButton *nextButton;       // 超级按钮2 "下一集"
    ui::ComboBox *episodeChoice;   // 组合框1: the episodes of the series and audio played
    QLabel *switchLabel;           // 标签1 "切换："
    ui::ComboBox *siteChoice;      // 组合框2: the sites the episode plays on
    QCheckBox *stayOnTop;          // 选择框1 "置顶"
    QTimer *flashWatch;            // 时钟1: looks for the player's render widget

    // Writes the page for what is being played and points the browser at it; starts the watch
    // for the player's render widget unless the site is iQiyi.
    void showPlayerPage();
    // The activation fill: runs once per play request (ProgramState::miniPlayerFilled).
    void fillIfNeeded();
    // The browser's render widget whose right clicks are swallowed, once the watch found it.
    QWidget *flashWindow() const { return flashWindow_; }

    // Event handlers, on the GUI thread.
    void onEpisodeChosen();
    void onSiteChosen();
    void onPreviousClicked();
    void onNextClicked();
    void onOnTopClicked();
    void onWatchTick();

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Takes the window system's frame around the client area into account: the sizes and the
    // layout count the frame, so the client area shrinks by it. Called whenever the frame may
    // have changed; the window's outer size stays.
    void setFrameMargins(const QMargins &frame);
    void layOut();
    // Fills the episode list with the episodes of the current series and audio.
    void fillEpisodeCombo();
    void loadPlayerPage();
    void startWatchUnlessIqiyi();
    void releaseFlashWindow();
    // The player on the session bus for the desktop's media keys and controls, from the first
    // page shown until the window closes; and what it shows, after each change of episode.
    void joinMediaBus();
    void tellMediaBus();
    void setMoviePlaying(std::optional<bool> playing);
    // The marked-id rule: an id holding "*" plays on Tencent Video in the system browser.
    void openMarkedEpisode();

    core::ProgramState &state_;
    QPointer<QWidget> flashWindow_;
    mpris::MediaPlayerService *mediaBus_ = nullptr;
    int comboSource_ = -1; // the title table the episode list was last filled from
    QSize frame_{0, 0};    // the frame's width and height around the client area
};

// Opens the mini player (or brings it back, restored and active) so that it fills itself for the
// episode the state says is to be played.
void openMiniPlayer(core::ProgramState &state);
// Makes the mini player ahead, hidden, with the browser the web engine's warm-up made: the first
// "播放" then only shows it and loads the page, as every later one does. Nothing when one is open
// or made already.
void prepareMiniPlayer(core::ProgramState &state);
// The open mini player, or nullptr (the one made ahead is not open until a play shows it).
MiniPlayerWindow *miniPlayer();
// Closes and destroys the mini player when it is open, and the one made ahead.
void closeMiniPlayer();

} // namespace playback
