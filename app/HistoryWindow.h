#pragma once
// "观看记录": the latest plays, newest first (time, series, audio, episode and title, site). A
// double click or Enter on a row plays it again; "清除记录" asks first, then forgets every play.
// Not modal: the mini player it plays in stays usable beside it.

#include "app/PlayHistory.h"
#include "core/ProgramState.h"
#include "ui/PictureBox.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QWidget>

#include <functional>

namespace app {

class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    // `play` plays a listed play as the main window would.
    HistoryWindow(PlayHistory &history, std::function<void(const core::Play &)> play, QWidget *parent = nullptr);

    ui::PictureBox *logo;     // 图片框1
    QLabel *heading;          // 标签1
    QTreeWidget *plays;       // 列表框1: one row per play
    QLabel *emptyNote;        // 标签2: shown over the list when it is empty
    QPushButton *clearButton; // 按钮1 "清除记录"

    // The row's text of the episode column: "第n集  title".
    static QString episodeText(const core::Play &play);

private:
    void fill();
    void onClearClicked();

    PlayHistory &history_;
    std::function<void(const core::Play &)> play_;
    QList<PastPlay> shown_;
};

} // namespace app
