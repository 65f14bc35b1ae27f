#include "app/WarmUp.h"

#include "imaging/ImageOps.h"
#include "playback/Browser.h"
#include "ui/NextPaint.h"

#include <QTimer>
#include <QWidget>

namespace app {

void warmUpAfterFirstPaint(QWidget *window, std::function<void()> warmed) {
    // One step per idle pass of the event loop, so input and paints that arrive in between are
    // handled first.
    ui::afterNextPaint(window, [window, warmed = std::move(warmed)] {
        imaging::startImageLibrary();
        QTimer::singleShot(0, window, [warmed] {
            playback::warmUpBrowser([warmed] {
                if (warmed)
                    warmed();
            });
        });
    });
}

} // namespace app
