/*
 * A modal dialog whose embedded browser loads the trailer's local player page. showTrailer writes
 * that page before the dialog is made, so the load finds it.
 */
#include "playback/TrailerWindow.h"

#include "core/PlayerPage.h"
#include "playback/Browser.h"

#include <QUrl>

namespace playback {

TrailerWindow::TrailerWindow(const QString &playerPagePath, QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TrailerWindow"));
    setWindowTitle(QStringLiteral("岚影剧场版19  星夜的回声"));
    // showTrailer keeps the window on its stack, so closing must not delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    move(50, 50);
    resize(1109, 652);
    QWidget *view = createBrowser(this);
    // When no browser can be made, a plain widget holds its place.
    browser = view ? view : new QWidget(this);
    browser->setObjectName(QStringLiteral("超文本浏览框1"));
    // The browser keeps the form's place and size whatever the window's size.
    browser->setGeometry(-2, -2, 1124, 623);
    browser->setAttribute(Qt::WA_OpaquePaintEvent);
    browserLoad(browser, QUrl::fromLocalFile(playerPagePath));
}

void showTrailer(const QString &playerPagePath, QWidget *parent) {
    // The page is written first because the constructor loads it at once.
    core::writePlayerPage(playerPagePath, core::sohuIdPageTemplate(), core::kTrailerPlayId);
    TrailerWindow window(playerPagePath, parent);
    window.exec();
}

} // namespace playback
