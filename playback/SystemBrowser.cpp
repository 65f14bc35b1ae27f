/*
 * Opens web addresses in a browser after checking that they are http or https with a host. The
 * opener can be replaced; it is kept in a global behind a mutex. openPageForUser falls back to a
 * message box that shows the address.
 */
#include "playback/SystemBrowser.h"

#include "text/Gbk.h"
#include "ui/MessageBox.h"

#include <QDesktopServices>
#include <QUrl>

#include <mutex>

namespace playback {
namespace {

std::mutex g_openerLock;
BrowserOpener g_opener;

} // namespace

bool openInSystemBrowser(std::string_view address) {
    const QUrl url(QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size())), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    BrowserOpener opener;
    {
        std::lock_guard lock(g_openerLock);
        // The opener is copied under the lock and called after it is released, so an opener that
        // calls setBrowserOpener cannot deadlock.
        opener = g_opener;
    }
    if (opener) {
        opener(std::string(address));
        return true;
    }
    return QDesktopServices::openUrl(url);
}

bool openPageForUser(std::string_view address) {
    if (openInSystemBrowser(address))
        return true;
    ui::messageBox(QStringLiteral("无法打开浏览器，请手动打开以下网址：\r\n") + QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size())), ui::Warning,
                   QStringLiteral("错误："));
    return false;
}

void setBrowserOpener(BrowserOpener opener) {
    std::lock_guard lock(g_openerLock);
    g_opener = std::move(opener);
}

} // namespace playback
