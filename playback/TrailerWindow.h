#pragma once
// The trailer of the nineteenth movie in a modal window of its own: the trailer's player page
// shown by an embedded browser, which never opens a page in a new window.

#include <QDialog>

#include <string>

namespace playback {

class TrailerWindow : public QDialog {
    Q_OBJECT
public:
    // Shows the page at `playerPagePath` (written before, see showTrailer).
    explicit TrailerWindow(const QString &playerPagePath, QWidget *parent = nullptr);

    QWidget *browser; // 超文本浏览框1
};

// The "M19剧场版预告" command: writes the trailer's player page (Sohu by id, "78767656") and shows
// the trailer window modally; returns when the window has been closed.
void showTrailer(const QString &playerPagePath, QWidget *parent = nullptr);

} // namespace playback
