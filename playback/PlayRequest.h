#pragma once
// The main window's "播放" button: plays the episode last clicked in the episode lists in the mini
// player.

#include "core/ProgramState.h"

#include <QObject>
#include <QPushButton>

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

} // namespace playback
