#include "playback/MiniPlayerWindow.h"

#include "catalog/Catalog.h"
#include "core/PlayerPage.h"
#include "mpris/MediaPlayerService.h"
#include "playback/Browser.h"
#include "playback/SystemBrowser.h"
#include "text/Gbk.h"
#include "ui/ComboBox.h"
#include "ui/Controls.h"
#include "ui/FlatControls.h"
#include "ui/MessageBox.h"
#include "ui/Place.h"
#include "ui/SpokenRoles.h"

#include <QBackingStore>
#include <QContextMenuEvent>
#include <QDBusConnection>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <QWindow>

namespace playback {
namespace {

constexpr int kWatchPeriodMs = 100;

using ui::place;

// The step buttons: green text, white on green under the mouse, grey when disabled.
const QColor kStepGreen(0x1f, 0x9d, 0x3a);
const ui::FlatButton::Look kStepButtonLook = {
    .normal = {kStepGreen, Qt::white, kStepGreen},
    .hover = {Qt::white, kStepGreen, kStepGreen},
    .pressed = {Qt::white, kStepGreen, kStepGreen},
    .disabled = {QColor(0x9a, 0x9a, 0x9a), Qt::white, QColor(0xc8, 0xc8, 0xc8)},
    .radius = 4,
};

QPushButton *stepButton(QWidget *parent, const char *name, const QString &word, int left) {
    auto *button = place(new ui::FlatButton(word, kStepButtonLook, parent), name, left, 368, 72, 32);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Sizes a hidden window's backing store and paints it once with the window's background, so that
// the memory its first showing draws into is already the program's: fresh memory is handed over a
// page at a time on first touch, which made the first showing's paint several times slower than a
// later one's.
void preparePaintBuffer(QWidget *window) {
    QBackingStore *store = window->backingStore();
    if (!store)
        return;
    const QRect all = window->rect();
    store->resize(all.size());
    store->beginPaint(all);
    QPainter painter(store->paintDevice());
    painter.fillRect(all, window->palette().window());
    painter.end();
    store->endPaint();
}

QPointer<MiniPlayerWindow> g_miniPlayer;
QPointer<MiniPlayerWindow> g_preparedPlayer; // made ahead, hidden
const core::ProgramState *g_preparedFor = nullptr; // the state it was made with

} // namespace

MiniPlayerWindow *miniPlayer() { return g_miniPlayer; }

void openMiniPlayer(core::ProgramState &state) {
    state.miniPlayerFilled = false;
    if (!g_miniPlayer) {
        MiniPlayerWindow *prepared = g_preparedPlayer;
        g_preparedPlayer.clear();
        if (prepared && g_preparedFor == &state) {
            g_miniPlayer = prepared;
        } else {
            delete prepared;
            g_miniPlayer = new MiniPlayerWindow(state);
        }
        g_miniPlayer->setAttribute(Qt::WA_DeleteOnClose);
        g_miniPlayer->show();
    }
    if (g_miniPlayer->isMinimized())
        g_miniPlayer->showNormal();
    g_miniPlayer->raise();
    g_miniPlayer->activateWindow();
    // The fill belongs to the activation; a window manager may refuse to activate the window or
    // activate it later, and the episode must play all the same. A later activation finds the
    // window filled and does nothing.
    g_miniPlayer->fillIfNeeded();
}

void prepareMiniPlayer(core::ProgramState &state) {
    if (g_miniPlayer || g_preparedPlayer)
        return;
    g_preparedPlayer = new MiniPlayerWindow(state);
    g_preparedFor = &state;
    // Its native window, its controls' looks and its backing store are made now too, and the
    // controls drawn once (their looks, glyphs and frames cached): showing it is all that is left.
    g_preparedPlayer->winId();
    for (QWidget *control : g_preparedPlayer->findChildren<QWidget *>())
        control->ensurePolished();
    g_preparedPlayer->ensurePolished();
    for (QWidget *control : g_preparedPlayer->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (control != g_preparedPlayer->browser)
            control->grab();
    preparePaintBuffer(g_preparedPlayer);
}

void closeMiniPlayer() {
    delete g_miniPlayer.data();
    delete g_preparedPlayer.data();
}

MiniPlayerWindow::MiniPlayerWindow(core::ProgramState &state, QWidget *parent)
    : QWidget(parent, Qt::Window), state_(state) {
    setObjectName(QStringLiteral("MiniPlayerWindow"));
    setWindowTitle(QStringLiteral("mini播放器"));
    setMouseTracking(true);

    // The strip frame lies below the controls that overlap it.
    controlStrip = place(new QFrame(this), "外形框1", 0, 408, 120, 100);
    controlStrip->setFrameShape(QFrame::NoFrame);
    controlStrip->setAutoFillBackground(true);

    // The browser module is loaded here, the first time the mini player opens.
    QWidget *view = createBrowser(this);
    browser = place(view ? view : new QWidget(this), "超文本浏览框1", 0, 0, 744, 377);
    // The browser paints every pixel itself: nothing erases its background first.
    browser->setAttribute(Qt::WA_OpaquePaintEvent);

    previousButton = stepButton(this, "超级按钮1", QStringLiteral("上一集"), 8);
    nextButton = stepButton(this, "超级按钮2", QStringLiteral("下一集"), 96);
    episodeChoice = place(new ui::ComboBox(this), "组合框1", 200, 370, 376, 28);
    switchLabel = place(new QLabel(QStringLiteral("切换："), this), "标签1", 536, 432, 56, 24);
    switchLabel->setTextFormat(Qt::PlainText);
    siteChoice = place(new ui::ComboBox(this), "组合框2", 592, 432, 100, 23);
    siteChoice->addItems({QStringLiteral("搜狐"), QStringLiteral("乐视"), QStringLiteral("爱奇艺")});
    stayOnTop = place(new QCheckBox(QStringLiteral("置顶"), this), "选择框1", 704, 432, 56, 24);
    // What a screen reader says for the controls with no text of their own.
    browser->setAccessibleName(QStringLiteral("播放器"));
    ui::setSpokenRole(controlStrip, QAccessible::Grouping);
    controlStrip->setAccessibleName(QStringLiteral("播放控制"));
    episodeChoice->setSpokenName(QStringLiteral("选集"));
    siteChoice->setSpokenName(QStringLiteral("切换视频网站"));
    flashWatch = new QTimer(this);
    flashWatch->setObjectName(QStringLiteral("时钟1"));

    connect(episodeChoice, &QComboBox::activated, this, [this] { onEpisodeChosen(); });
    // Closing either list hands the keyboard focus back to the window.
    for (auto *list : {episodeChoice, siteChoice})
        connect(list, &ui::ComboBox::listClosed, this,
                [this] { setFocus(Qt::OtherFocusReason); });
    connect(siteChoice, &QComboBox::activated, this, [this] { onSiteChosen(); });
    connect(previousButton, &QPushButton::clicked, this, [this] { onPreviousClicked(); });
    connect(nextButton, &QPushButton::clicked, this, [this] { onNextClicked(); });
    connect(stayOnTop, &QCheckBox::clicked, this, [this] { onOnTopClicked(); });
    connect(flashWatch, &QTimer::timeout, this, [this] { onWatchTick(); });

    setMinimumSize(kMinWidth, kMinHeight);
    setMaximumSize(kMaxWidth, kMaxHeight);
    move(50, 50);
    resize(kWidth, kHeight);
    layOut();
    // The episode list for what the main window shows now (hundreds of items, about 1.5 ms):
    // a window made ahead of the first play then has it ready; a play from another table
    // rebuilds it.
    fillEpisodeCombo();
}

MiniPlayerWindow::~MiniPlayerWindow() { releaseFlashWindow(); }

void MiniPlayerWindow::setFrameMargins(const QMargins &frame) {
    const QSize extra(frame.left() + frame.right(), frame.top() + frame.bottom());
    if (extra == frame_)
        return;
    const QSize outer = size() + frame_;
    frame_ = extra;
    setMinimumSize(QSize(kMinWidth, kMinHeight) - extra);
    setMaximumSize(QSize(kMaxWidth, kMaxHeight) - extra);
    resize(outer - extra);
    layOut();
}

bool MiniPlayerWindow::event(QEvent *event) {
    // The window manager puts its frame around the window once it is shown. (Only these events:
    // after some others, a deferred delete among them, the window may be gone.)
    const QEvent::Type type = event->type();
    const bool frameMayChange = type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize ||
                                type == QEvent::WindowStateChange;
    const bool handled = QWidget::event(event);
    if (frameMayChange && windowHandle())
        setFrameMargins(windowHandle()->frameMargins());
    return handled;
}

void MiniPlayerWindow::layOut() {
    // The measures are the window's outer size, frame included.
    const int w = width() + frame_.width(), h = height() + frame_.height();
    browser->setGeometry(-2, -2, w + 4, h - 80);
    const QRect page = browser->geometry();
    controlStrip->setGeometry(page.left(), page.top() + page.height(), page.width(), 15);
    const int strip = controlStrip->y();
    previousButton->move(15, strip + 1);
    nextButton->move(previousButton->x() + previousButton->width() + 15, strip + 1);
    episodeChoice->setGeometry(nextButton->x() + nextButton->width() + 25, strip + 3, w - 450, episodeChoice->height());
    switchLabel->move(episodeChoice->x() + episodeChoice->width() + 3, strip + 5);
    siteChoice->move(switchLabel->x() + switchLabel->width() + 3, strip + 3);
    stayOnTop->move(siteChoice->x() + siteChoice->width() + 7, strip + 7);
}

void MiniPlayerWindow::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    layOut();
}

void MiniPlayerWindow::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        fillIfNeeded();
}

void MiniPlayerWindow::mouseMoveEvent(QMouseEvent *event) {
    // The player may hide the cursor; over the window's own surface it shows again.
    if (const QCursor *override = QGuiApplication::overrideCursor();
        override && override->shape() == Qt::BlankCursor)
        QGuiApplication::restoreOverrideCursor();
    QWidget::mouseMoveEvent(event);
}

void MiniPlayerWindow::fillIfNeeded() {
    if (std::exchange(state_.miniPlayerFilled, true))
        return;
    core::NowPlaying &playing = state_.playing;
    setWindowTitle(playing.caption);

    core::choosePlaySite(playing, state_.series, state_.audio);
    siteChoice->clear();
    const std::vector<core::Site> sites = core::sitesFor(state_.series, state_.audio);
    for (core::Site site : sites)
        siteChoice->addItem(core::siteName(site), static_cast<int>(site));
    siteChoice->setCurrentIndex(siteChoice->findData(static_cast<int>(*playing.site)));

    core::reportPlay(state_, core::currentPlay(state_));
    showPlayerPage();

    fillEpisodeCombo();
    episodeChoice->setCurrentIndex(playing.episode - 1);

    joinMediaBus();
    tellMediaBus();
    openMarkedEpisode();
}

void MiniPlayerWindow::fillEpisodeCombo() {
    catalog::TableId titles = catalog::TableId::MovieTitles;
    if (state_.series == core::Series::Tv)
        titles = state_.audio == core::Audio::Japanese ? catalog::TableId::JapaneseTitles
                                                      : catalog::TableId::MandarinTitles;
    const catalog::Table &table = catalog::tables()[titles];
    // The tables do not change after start-up: a list already built from the same table is
    // the list a rebuild would give, and rebuilding hundreds of items costs a noticeable pause.
    const int source = static_cast<int>(titles);
    if (comboSource_ == source && episodeChoice->count() == table.rowCount())
        return;
    episodeChoice->clear();
    comboSource_ = source;
    QStringList items;
    items.reserve(table.rowCount());
    for (int i = 1; i <= table.rowCount(); ++i)
        items.append(core::episodeItem(i, table.value(i)));
    episodeChoice->addItems(items);
    for (int i = 0; i < episodeChoice->count(); ++i)
        episodeChoice->setItemData(i, i + 1);
}

void MiniPlayerWindow::showPlayerPage() {
    const core::NowPlaying &playing = state_.playing;
    core::writePlayerPage(state_.playerPagePath,
                          core::pageTemplateFor(state_.series, state_.audio, playing.site), playing.playId);
    releaseFlashWindow();
    loadPlayerPage();
    startWatchUnlessIqiyi();
}

void MiniPlayerWindow::loadPlayerPage() {
    browserLoad(browser, QUrl::fromLocalFile(state_.playerPagePath));
}

void MiniPlayerWindow::startWatchUnlessIqiyi() {
    if (state_.playing.site != core::Site::Iqiyi)
        flashWatch->start(kWatchPeriodMs);
}

void MiniPlayerWindow::openMarkedEpisode() {
    const std::optional<std::string> address = core::markedEpisodeAddress(state_.playing.playId);
    if (!address)
        return;
    ui::messageBox(QStringLiteral("即将跳转到新窗口进行播放..."), ui::Information, QStringLiteral("提示："));
    openPageForUser(*address);
}

void MiniPlayerWindow::onEpisodeChosen() {
    const int index = episodeChoice->currentIndex();
    if (index < 0)
        return;
    core::NowPlaying &playing = state_.playing;
    const int episode = episodeChoice->itemData(index).toInt();
    if (episode == playing.episode)
        return;
    playing.episode = episode;
    playing.caption = core::playingCaption(episodeChoice->itemText(index));
    setWindowTitle(playing.caption);
    core::collectEpisodeIds(playing, state_.series, state_.audio);
    core::reportPlay(state_, core::currentPlay(state_));
    showPlayerPage();
    tellMediaBus();
    openMarkedEpisode();
}

void MiniPlayerWindow::onPreviousClicked() {
    if (episodeChoice->currentIndex() == 0) {
        ui::messageBox(QStringLiteral("已经是第一集了哦！"), ui::Information, QStringLiteral("温馨提示："));
        return;
    }
    const int index = state_.playing.episode - 2;
    if (index < 0 || index >= episodeChoice->count())
        return;
    episodeChoice->setCurrentIndex(index);
    onEpisodeChosen();
}

void MiniPlayerWindow::onNextClicked() {
    if (episodeChoice->currentIndex() == episodeChoice->count() - 1) {
        ui::messageBox(QStringLiteral("已经是最后一集了哦！"), ui::Information, QStringLiteral("温馨提示："));
        return;
    }
    const int index = state_.playing.episode;
    if (index < 0 || index >= episodeChoice->count())
        return;
    episodeChoice->setCurrentIndex(index);
    onEpisodeChosen();
}

void MiniPlayerWindow::onSiteChosen() {
    core::NowPlaying &playing = state_.playing;
    const auto site = static_cast<core::Site>(siteChoice->currentData().toInt());
    if (playing.site == site)
        return;
    playing.site = site;
    core::reportPlay(state_, core::currentPlay(state_));
    if (state_.audio == core::Audio::Japanese)
        return;

    core::deletePlayerPage(state_.playerPagePath);
    // The ids are those of the episode being played. A list shorter than the site needs (a
    // Japanese episode playing, then the audio switched) writes nothing.
    const auto index = static_cast<qsizetype>(site);
    if (index < playing.episodeIds.size()) {
        playing.playId = playing.episodeIds[index];
        core::writePlayerPageFile(state_.playerPagePath, core::pageTemplateFor(core::Series::Tv, core::Audio::Mandarin, site),
                                  playing.playId);
    }
    core::hidePlayerPage(state_.playerPagePath);
    releaseFlashWindow();
    loadPlayerPage();
    startWatchUnlessIqiyi();
}

void MiniPlayerWindow::joinMediaBus() {
    if (mediaBus_)
        return;
    // Only a bus the session already runs: with none, asking for it would start one.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") &&
        (runtime.isEmpty() || !QFileInfo::exists(runtime + QStringLiteral("/bus"))))
        return;
    mpris::Handlers handlers{
        .next = [this] { onNextClicked(); },
        .previous = [this] { onPreviousClicked(); },
        .raise = [this] {
            if (isMinimized())
                showNormal();
            raise();
            activateWindow();
        },
        .pause = [this] { setMoviePlaying(false); },
        .play = [this] { setMoviePlaying(true); },
        .playPause = [this] { setMoviePlaying(std::nullopt); },
    };
    mediaBus_ = new mpris::MediaPlayerService(QStringLiteral("岚影迷"), QGuiApplication::desktopFileName(),
                                              std::move(handlers), this);
    if (!mediaBus_->publish(QDBusConnection::sessionBus(), QStringLiteral("lanyingmi"))) {
        delete mediaBus_;
        mediaBus_ = nullptr;
    }
}

void MiniPlayerWindow::tellMediaBus() {
    if (!mediaBus_)
        return;
    const int index = episodeChoice->currentIndex();
    mediaBus_->setTrack(state_.playing.caption, index > 0, index >= 0 && index < episodeChoice->count() - 1);
}

void MiniPlayerWindow::setMoviePlaying(std::optional<bool> playing) {
    QPointer<MiniPlayerWindow> self = this;
    setBrowserMoviePlaying(browser, playing, [self](std::optional<bool> plays) {
        if (self && self->mediaBus_ && plays)
            self->mediaBus_->setPlaying(*plays);
    });
}

void MiniPlayerWindow::onOnTopClicked() {
    const QRect placement = geometry();
    if (stayOnTop->isChecked()) {
        raise();
        activateWindow();
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
    } else {
        setWindowFlag(Qt::WindowStaysOnTopHint, false);
    }
    // Changing the flag hides the window; it comes back where it was, at its size.
    setGeometry(placement);
    show();
}

void MiniPlayerWindow::onWatchTick() {
    QWidget *renderWidget = browser->focusProxy();
    flashWindow_ = renderWidget;
    if (!renderWidget)
        return;
    renderWidget->installEventFilter(this);
    flashWatch->stop();
}

void MiniPlayerWindow::releaseFlashWindow() {
    if (flashWindow_)
        flashWindow_->removeEventFilter(this);
}

bool MiniPlayerWindow::eventFilter(QObject *watched, QEvent *event) {
    if (watched == flashWindow_) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::RightButton)
                return true;
            break;
        case QEvent::ContextMenu:
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace playback
