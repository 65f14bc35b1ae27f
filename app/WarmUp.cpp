#include "app/WarmUp.h"

#include "imaging/ImageOps.h"
#include "playback/Browser.h"
#include "playback/MiniPlayerWindow.h"
#include "ui/NextPaint.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace app {

void warmUpAfterFirstPaint(QWidget *window, core::ProgramState &state, std::function<void()> warmed) {
    // One step per idle pass of the event loop, so input and paints that arrive in between are
    // handled first.
    ui::afterNextPaint(window, [window, &state, warmed = std::move(warmed)] {
        imaging::startImageLibrary();
        QTimer::singleShot(0, window, [window, &state, warmed] {
            playback::warmUpBrowser([alive = QPointer<QWidget>(window), &state, warmed] {
                // The state lives as long as the window; a window closed meanwhile wants no player.
                if (alive)
                    playback::prepareMiniPlayer(state);
                if (warmed)
                    warmed();
            });
        });
    });
}

} // namespace app
