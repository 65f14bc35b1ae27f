#pragma once
// The main window's "播放" button: plays the episode last clicked in the episode lists in the mini
// player.

#include "core/ProgramState.h"

#include <QComboBox>
#include <QObject>
#include <QPushButton>

namespace ui {
class PosterWall;
}

namespace playback {

class ListPlayRequest : public QObject {
    Q_OBJECT
public:
    ListPlayRequest(QPushButton *playButton, core::ProgramState &state, QObject *parent = nullptr);
    // The main window goes away: so does the mini player.
    ~ListPlayRequest() override;

    // Click of the play button (超级按钮1).
    void onPlayClicked();

private:
    core::ProgramState &state_;
};

// The play button on the poster wall's overlay: plays the movie under the mouse, in the mini player
// for Japanese audio, on its show page in the system browser for Mandarin.
class PosterPlayRequest : public QObject {
    Q_OBJECT
public:
    PosterPlayRequest(QPushButton *playButton, ui::PosterWall *wall, QComboBox *audioChoice, core::ProgramState &state,
                      QObject *parent = nullptr);

    // Click of the overlay's play button (按钮1).
    void onPlayClicked();
    // Plays movie `movie` (1-based) as that button does, in the audio the combo box shows.
    void play(int movie);

private:
    ui::PosterWall *wall_;
    QComboBox *audioChoice_;
    core::ProgramState &state_;
};

} // namespace playback
