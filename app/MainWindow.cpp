#include "app/MainWindow.h"
#include "app/TestDriver.h"

#include "app/AboutWindow.h"
#include "app/DesktopNotification.h"
#include "app/HistoryWindow.h"
#include "app/Pictures.h"
#include "catalog/Catalog.h"
#include "core/Configuration.h"
#include "core/Files.h"
#include "core/Places.h"
#include "core/Scripts.h"
#include "playback/MiniPlayerWindow.h"
#include "playback/TrailerWindow.h"
#include "services/FeedbackWindow.h"
#include "services/Notice.h"
#include "services/RunDirectory.h"
#include "ui/Controls.h"
#include "ui/FlatControls.h"
#include "ui/Forms.h"
#include "ui/MessageBox.h"
#include "ui/NextPaint.h"
#include "ui/Place.h"
#include "ui/SpokenRoles.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QShortcut>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace app {
namespace {

// Size of the window's client area below the menu bar: every control lies within it.
constexpr int kClientWidth = 391;
constexpr int kClientHeight = 553;

// How long after the first painted rows the movie page is filled and the notice and the visit
// counter go to the network.
constexpr int kAfterStartDelayMs = 300;

using ui::place;

// Labels show their texts as they are: a title that looks like markup is never rendered as such.
QLabel *label(QWidget *parent, const char *name, int l, int t, int w, int h, const QString &text) {
    QLabel *result = ui::plainLabel(parent, name, l, t, w, h, text);
    result->setFocusPolicy(Qt::NoFocus);
    return result;
}

ui::PictureBox *picture(QWidget *parent, const char *name, int l, int t, int w, int h,
                        ui::PictureBox::Fit fit = ui::PictureBox::Fit::Stretch) {
    auto *result = place(new ui::PictureBox(parent, fit), name, l, t, w, h);
    result->setFocusPolicy(Qt::NoFocus);
    return result;
}

// A compiled-in picture in a picture control; the first screen's come decoded already.
void showPicture(ui::PictureBox *box, std::string_view name) {
    box->setBackgroundPicture(pictureBytes(name), decodedPicture(name));
}

QFrame *shapeBox(QWidget *parent, const char *name, int l, int t, int w, int h) {
    auto *result = place(new QFrame(parent), name, l, t, w, h);
    result->setFrameShape(QFrame::NoFrame);
    return result;
}

// Colours of the window's own look. The few controls that need a drawn shape paint it themselves
// (ui/FlatControls.h).
const QColor kBackground(0xff, 0xff, 0xff);
const QColor kPanel(0xf4, 0xf6, 0xf9);
const QColor kHeading(0xee, 0xf2, 0xf7);
const QColor kQuietText(0x4a, 0x55, 0x66);
const QColor kAccent(0x3d, 0x8e, 0xe0);
const QColor kEdge(0xc9, 0xd3, 0xdf);

// "播放": white on the accent blue, lighter under the mouse, darker while pressed.
const ui::FlatButton::Look kPlayButtonLook = {
    .normal = {Qt::white, kAccent, {}},
    .hover = {Qt::white, QColor(0x5a, 0xa2, 0xea), {}},
    .pressed = {Qt::white, QColor(0x2f, 0x77, 0xc2), {}},
    .disabled = {Qt::white, kAccent, {}},
    .radius = 4,
};

void paint(QWidget *widget, const QColor &text, const QColor &background = QColor()) {
    QPalette colours = widget->palette();
    colours.setColor(QPalette::WindowText, text);
    if (background.isValid()) {
        colours.setColor(QPalette::Window, background);
        widget->setAutoFillBackground(true);
    }
    widget->setPalette(colours);
}

void embolden(QWidget *widget) {
    QFont font = widget->font();
    font.setBold(true);
    widget->setFont(font);
}


// The number of episodes in the list of `series` and `audio`.
int episodeCountOf(core::Series series, core::Audio audio) {
    using catalog::TableId;
    const TableId titles = series == core::Series::Movies ? TableId::MovieTitles
                           : audio == core::Audio::Japanese ? TableId::JapaneseTitles
                                                            : TableId::MandarinTitles;
    return catalog::tables()[titles].rowCount();
}

} // namespace

MainWindow::MainWindow(core::ProgramState &state, QWidget *parent) : QMainWindow(parent), state_(state) {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("岚影迷"));
    // The catalogue, with the newly aired episodes the user's file adds: the list is filled before
    // the window is shown, so that its first paint shows the rows. (Made on a worker beside the
    // controls it came no sooner: the two threads contend as both fault in fresh pages.)
    const QString documents = core::documentsFolder();
    catalog::buildTables();
    core::mergeNewlyAiredFile(documents.isEmpty() ? QString() : documents + core::kNewlyAiredFileName);
    buildControls();
    buildMenus();
    move(50, 50);
    onCreated();
}

MainWindow::~MainWindow() { onDestroying(); }

void MainWindow::comeToFront() {
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    // Hidden while the update window runs: that window is the program then.
    if (isVisible()) {
        raise();
        activateWindow();
    }
    if (QWidget *modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
    app::noteTestEvent(QStringLiteral("came to front"));
}

void MainWindow::buildControls() {
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("MainWindowCentral"));
    client->setFixedSize(kClientWidth, kClientHeight);
    paint(client, kQuietText, kBackground);
    setCentralWidget(client);

    // Creation order is stacking order: the search area lies over the pages.
    buildChoices(client);
    buildTvPage(tvPage_);
    buildMoviePage(moviePage_);
    buildSearchArea(client);
    setFocusRules();
    nameControls();
    applyLook();
    connectParts();
}

void MainWindow::buildChoices(QWidget *client) {
    QWidget *w = client;
    episodeUnit_ = label(w, "标签12", 272, 61, 40, 27, QStringLiteral("集"));
    episodeCount_ = label(w, "标签11", 230, 61, 34, 27, QStringLiteral("n"));
    episodeCount_->setAlignment(Qt::AlignCenter);
    updatedTo_ = label(w, "标签10", 185, 61, 40, 27, QStringLiteral("更新至"));
    audioChoice_ = place(new ui::ComboBox(w), "组合框2", 93, 61, 81, 27);
    audioChoice_->addItems({QStringLiteral("日语"), QStringLiteral("国语")});
    seriesChoice_ = place(new ui::ComboBox(w), "组合框1", 0, 61, 97, 27);
    seriesChoice_->addItems({QStringLiteral("TV版"), QStringLiteral("剧场版")});

    pages_ = place(new QStackedWidget(w), "高级选择夹1", -1, 88, 393, 465);
    tvPage_ = new QWidget;
    tvPage_->setObjectName(QStringLiteral("高级选择夹1_page0"));
    moviePage_ = new QWidget;
    moviePage_->setObjectName(QStringLiteral("高级选择夹1_page1"));
    pages_->addWidget(tvPage_);
    pages_->addWidget(moviePage_);
}

void MainWindow::buildTvPage(QWidget *page) {
    QWidget *p = page;
    tvList_ = place(new ui::EpisodeListView(p), "超级列表框1", 0, 25, 393, 315);
    searchResults_ = place(new ui::EpisodeListView(p), "超级列表框2", 0, 25, 393, 315);
    searchResults_->hide();
    numberHeading_ = label(p, "标签2", 0, 0, 61, 25, QStringLiteral("   集数"));
    titleHeading_ = label(p, "标签3", 60, 0, 333, 25, QString(28, QLatin1Char(' ')) + QStringLiteral("目录"));
    resultCount_ = label(p, "标签8", 257, 1, 132, 23, QStringLiteral("搜索到 n 个结果"));
    resultCount_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    resultCount_->hide();
    noResultPicture_ = picture(p, "图片框1", 1, 25, 391, 315, ui::PictureBox::Fit::Natural);
    noResultPicture_->hide();

    thumbnail_ = picture(p, "画板1", 9, 347, 160, 90);
    detailBanner_ = picture(p, "图片框2", 170, 347, 220, 90, ui::PictureBox::Fit::Natural);
    episodeHeading_ = label(p, "标签4", 176, 349, 205, 17, QStringLiteral("名侦探岚影"));
    episodeTitle_ = label(p, "标签5", 176, 366, 212, 37, QString());
    episodeTitle_->setWordWrap(true);
    detailBanner_->raise(); // covers the heading and title until an episode is chosen
    playButton_ =
        place(new ui::FlatButton(QStringLiteral("播放"), kPlayButtonLook, p), "超级按钮1", 174, 405, 92, 31);
    playButton_->setToolTip(QStringLiteral("点击播放"));
    playButton_->setCursor(Qt::PointingHandCursor);
    playPicture_ = picture(p, "画板5", 272, 405, 31, 31);
    playPicture_->hide();

    previewTime_ = label(p, "标签7", 9, 439, 55, 24, QStringLiteral("预览图"));
    previewBar_ =
        place(new ui::FlatProgressBar({{}, kHeading, kEdge}, kAccent, 3, p), "进度条1", 68, 445, 261, 13);
    previewBar_->setRange(0, 1);
    previewBar_->setValue(0);
    previewBar_->setEnabled(false);
    previewState_ = label(p, "标签1", 334, 439, 54, 24, QStringLiteral("滑动预览"));
    previewFrame_ = picture(p, "图片框4", 345, 40, 40, 32);
    previewFrame_->hide();
    previewPicture_ = picture(p, "画板3", 345, 80, 16, 16);
    previewPicture_->hide();
    previewPointer_ = label(p, "透明标签1", 289, 24, 100, 8, QString());
    previewPointer_->setAttribute(Qt::WA_TranslucentBackground);
    previewPointer_->hide();
}

void MainWindow::buildMoviePage(QWidget *page) {
    movieFrame_ = shapeBox(page, "外形框3", 1, 1, 391, 463);
    posterScrollBar_ = place(new QScrollBar(Qt::Vertical, movieFrame_), "多功能条1", 304, 16, 24, 100);
    posterViewport_ = shapeBox(movieFrame_, "外形框2", 1, 1, 367, 422);
    posterSheet_ = shapeBox(posterViewport_, "外形框1", 1, 1, 342, 397);
    posterTemplate_ = shapeBox(posterSheet_, "外形框_边框", 8, 16, 164, 272);
    posterTemplatePicture_ = picture(posterTemplate_, "图片框5", 1, 1, 162, 230);
    posterTemplatePicture_->hide();
    posterTemplateCaption_ = label(posterTemplate_, "标签9", 1, 231, 162, 40, QString());
    posterTemplateCaption_->setAlignment(Qt::AlignCenter);
    posterTemplateCaption_->setWordWrap(true);
    hoverOverlay_ = picture(posterSheet_, "图片框6", 176, 160, 162, 230);
    hoverPlayButton_ =
        place(new QPushButton(QStringLiteral("播放按钮"), posterSheet_), "按钮1", 216, 80, 80, 72);
    posterScrollBar_->raise();
}

void MainWindow::buildSearchArea(QWidget *client) {
    QWidget *w = client;
    logo_ = picture(w, "画板2", 9, 5, 128, 38);
    magnifier_ = picture(w, "图片框3", 169, 19, 15, 15);
    searchBox_ = place(new ui::RoundedFrame({{}, kBackground, kEdge}, 4, w), "外形框4", 161, 12, 212, 30);
    magnifier_->raise();
    searchField_ = place(new QLineEdit(QStringLiteral("查找"), searchBox_), "编辑框1", 31, 2, 152, 24);
    ui::setTextColor(searchField_, ui::kPlaceholderColor);
    searchField_->setToolTip(QStringLiteral("按集数或标题查找，也可以输入拼音（shouyeren）、拼音首字母（syr）、"
                                            "繁体字（青嵐町）或全角数字（１２），不分大小写"));
    clearCross_ = picture(searchBox_, "画板4", 193, 9, 12, 12);
    clearCross_->hide();
    clearCross_->setCursor(Qt::PointingHandCursor);
}

// Names a screen reader says for the controls whose form gives them no text of their own.
void MainWindow::nameControls() {
    const std::pair<QWidget *, const char *> names[] = {
        {logo_, "岚影迷"},
        {magnifier_, "查找"},
        {searchField_, "查找剧集"},
        {clearCross_, "清除查找"},
        {tvList_, "剧集列表"},
        {searchResults_, "搜索结果"},
        {thumbnail_, "剧集截图"},
        {playPicture_, "播放"},
        {previewBar_, "滑动预览"},
        {previewFrame_, "预览画面"},
        {posterScrollBar_, "剧场版海报"},
        {hoverOverlay_, "剧场版海报"},
        {hoverPlayButton_, "播放这部剧场版"},
    };
    for (const auto &[control, name] : names)
        control->setAccessibleName(QString::fromUtf8(name));
    seriesChoice_->setSpokenName(QStringLiteral("TV版或剧场版"));
    audioChoice_->setSpokenName(QStringLiteral("配音"));
    // The clear cross acts on a click; the other pictures only show.
    ui::setSpokenRole(clearCross_, QAccessible::Button);
}

void MainWindow::setFocusRules() {
    // The magnifier takes the keyboard focus away from the search field.
    magnifier_->setFocusPolicy(Qt::ClickFocus);
    for (QWidget *focusable :
         std::initializer_list<QWidget *>{tvList_, searchResults_, seriesChoice_, audioChoice_, searchField_,
                                          playButton_, hoverPlayButton_, posterScrollBar_})
        focusable->setFocusPolicy(Qt::StrongFocus);
    // Labels take no focus from a click or Tab; the time label is still given it when a combo box
    // list closes.
    for (QLabel *l : findChildren<QLabel *>())
        l->setFocusPolicy(Qt::NoFocus);
    // Tab goes as the window reads: the search field at the top, the two lists under it left to
    // right, the episodes, the play button; on the movie page the posters' bar and play button.
    QWidget *const readingOrder[] = {searchField_, seriesChoice_, audioChoice_, tvList_, searchResults_,
                                           playButton_, posterScrollBar_, hoverPlayButton_};
    for (size_t i = 1; i < std::size(readingOrder); ++i)
        setTabOrder(readingOrder[i - 1], readingOrder[i]);
}

void MainWindow::connectParts() {
    episodeList_ = new ui::EpisodeList({tvList_, searchResults_, searchField_, resultCount_, noResultPicture_,
                                        clearCross_, seriesChoice_, audioChoice_, episodeCount_, pages_,
                                        magnifier_, previewTime_},
                                       state_, this);
    posterWall_ = new ui::PosterWall({movieFrame_, posterScrollBar_, posterViewport_, posterSheet_,
                                      posterTemplate_, posterTemplatePicture_, posterTemplateCaption_,
                                      hoverOverlay_, hoverPlayButton_, centralWidget()},
                                     state_, this);
    slidePreview_ = new ui::SlidePreview({previewBar_, previewState_, previewTime_, previewFrame_,
                                          previewPicture_, previewPointer_, centralWidget()},
                                         state_, this);
    episodeDetails_ = new ui::EpisodeDetails({audioChoice_, detailBanner_, episodeHeading_, episodeTitle_,
                                              thumbnail_, previewBar_, previewTime_, previewState_},
                                             state_, pictureBytes("no_preview.jpg"), slidePreview_, this);
    for (ui::EpisodeListView *list : {tvList_, searchResults_}) {
        connect(list, &ui::EpisodeListView::rowClicked, episodeDetails_, [this, list] { episodeDetails_->onRowClicked(list); });
        connect(list, &ui::EpisodeListView::playRequested, playButton_, &QPushButton::click);
    }
    // Ctrl+F goes to the search field (the movie page has no search); Esc there clears the search
    // as the clear cross does.
    auto *find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        if (!searchField_->isEnabled())
            return;
        searchField_->setFocus(Qt::ShortcutFocusReason);
        searchField_->selectAll();
    });
    auto *clearSearch =
        new QShortcut(QKeySequence(Qt::Key_Escape), searchField_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(clearSearch, &QShortcut::activated, episodeList_, &ui::EpisodeList::onClearCrossReleased);
    // Every play is recorded as it starts; the lists' marks follow.
    history_ = new PlayHistory(this);
    state_.playStarted = [this](const core::Play &play) { history_->record(play); };
    connect(history_, &PlayHistory::changed, this, &MainWindow::showMarks);
    connect(history_, &PlayHistory::loaded, this, &MainWindow::onHistoryLoaded);
    // After the episode list's own handlers, which change the audio shown.
    connect(seriesChoice_, &QComboBox::activated, this, &MainWindow::showMarks);
    connect(audioChoice_, &QComboBox::activated, this, &MainWindow::showMarks);
    listPlayRequest_ = new playback::ListPlayRequest(playButton_, state_, this);
    posterPlayRequest_ =
        new playback::PosterPlayRequest(hoverPlayButton_, posterWall_, audioChoice_, state_, this);

    // The logo and the clear cross light up under the mouse.
    for (ui::PictureBox *canvas : {logo_, clearCross_}) {
        canvas->setMouseTracking(true);
        connect(canvas, &ui::PictureBox::mouseMoved, this, [this, canvas](QPoint position) {
            onHoverPictureMoved(canvas, canvas->mapToGlobal(position));
        });
    }
}

void MainWindow::onHoverPictureMoved(ui::PictureBox *canvas, QPoint mouse) {
    const bool logoCanvas = canvas == logo_;
    const bool outside = ui::isOutside(canvas, mouse);
    if (state_.hoverCapture && outside) {
        ui::releaseHoverCapture(state_);
        showPicture(canvas, logoCanvas ? "logo.png" : "cross_light.png");
    }
    if (!state_.hoverCapture && !outside) {
        canvas->grabMouse();
        state_.hoverCapture = true;
        showPicture(canvas, logoCanvas ? "logo_hover.png" : "cross_dark.png");
    }
}

void MainWindow::bindPosterControls() {
    // The translucent overlay laid over the poster under the mouse, and its play button.
    posterOverlay_.attach(hoverOverlay_);
    posterOverlay_.setImageBytes(pictureBytes("poster_overlay.png"));
    posterOverlay_.setBackType(ui::PngStretch);
    posterPlayButton_.attach(hoverPlayButton_);
    const std::string normal = pictureBytes("play_button.png");
    posterPlayButton_.setStateImageBytes(normal, pictureBytes("play_button_hover.png"), normal);
    posterPlayButton_.setBackType(ui::PngStretch);
    posterPlayButton_.setToolTip(QStringLiteral("点击播放"));
}

void MainWindow::applyLook() {
    for (QLabel *l : {updatedTo_, episodeUnit_, previewTime_, previewState_, episodeTitle_})
        paint(l, kQuietText);
    paint(episodeCount_, QColor(0xe2, 0x56, 0x2b));
    embolden(episodeCount_);
    for (QLabel *l : {numberHeading_, titleHeading_})
        paint(l, kQuietText, kHeading);
    paint(resultCount_, kAccent);
    // Picture boxes are opaque: the banner hides the detail labels beneath it.
    for (QWidget *box : {static_cast<QWidget *>(detailBanner_), static_cast<QWidget *>(noResultPicture_)})
        paint(box, kQuietText, kBackground);
    paint(episodeHeading_, QColor(0x1f, 0x2d, 0x3d));
    embolden(episodeHeading_);
    for (QFrame *f : {movieFrame_, posterViewport_, posterSheet_})
        paint(f, kQuietText, kPanel);
    paint(posterTemplateCaption_, kQuietText);
    searchField_->setFrame(false);
    // The field lies on the white rounded frame, also while disabled on the movie page.
    QPalette fieldColours = searchField_->palette();
    fieldColours.setColor(QPalette::Disabled, QPalette::Base, kBackground);
    searchField_->setPalette(fieldColours);
    QFont playFont = playButton_->font();
    playFont.setPointSize(11);
    playButton_->setFont(playFont);
}

void MainWindow::buildMenus() {
    // Menu items keep their texts as object names, so a running program's items are found by them.
    const auto item = [](QMenu *menu, const QString &text) {
        QAction *action = menu->addAction(text);
        action->setObjectName(text);
        return action;
    };
    QMenuBar *bar = menuBar();
    QMenu *coming = bar->addMenu(QStringLiteral("即将添加"));
    coming->addAction(QStringLiteral("下载功能"))->setEnabled(false);
    coming->addAction(QStringLiteral("待添加..."))->setEnabled(false);
    QMenu *more = bar->addMenu(QStringLiteral("更多"));
    QAction *continuing = item(more, QStringLiteral("继续观看"));
    continuing->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    QAction *history = item(more, QStringLiteral("观看记录"));
    more->addSeparator();
    QAction *announcement = item(more, QStringLiteral("公告"));
    more->addSeparator();
    QAction *trailer = item(more, QStringLiteral("M19剧场版预告"));
    QAction *feedback = item(bar->addMenu(QStringLiteral("留言")), QStringLiteral("我要留言"));
    QAction *about = item(bar->addMenu(QStringLiteral("关于")), QStringLiteral("关于软件"));
    bar->addMenu(QStringLiteral("其他动漫"))->addAction(QStringLiteral("侦探学园物语"))->setEnabled(false);

    connect(continuing, &QAction::triggered, this, &MainWindow::continueWatching);
    connect(history, &QAction::triggered, this, &MainWindow::showHistory);
    connect(announcement, &QAction::triggered, this, [this] { services::showAnnouncement(state_); });
    connect(trailer, &QAction::triggered, this,
            [this] { playback::showTrailer(state_.playerPagePath, this); });
    connect(feedback, &QAction::triggered, this, [this] { services::openFeedback(state_, this); });
    connect(about, &QAction::triggered, this, [this] {
        AboutWindow window(this);
        window.exec();
    });
    setFixedSize(kClientWidth, kClientHeight + bar->sizeHint().height());
}

void MainWindow::onCreated() {
    // A new program file left behind by a self-update.
    core::deleteFile(core::fileIn(core::runDirectory(), core::kDownloadedProgramFileName));
    state_.playerPagePath = core::fileIn(services::playerPageFolder(), core::kPlayerPageFileName);

    showPicture(logo_, "logo.png");
    showPicture(thumbnail_, "no_preview.jpg");
    showPicture(clearCross_, "cross_light.png");
    showPicture(playPicture_, "picture128.png");
    showPicture(noResultPicture_, "no_result.png");
    showPicture(detailBanner_, "banner_logo.png");
    showPicture(magnifier_, "magnifier.png");

    state_.series = core::Series::Tv;
    state_.audio = core::Audio::Japanese;
    seriesChoice_->setCurrentIndex(0);
    audioChoice_->setCurrentIndex(0);

    previewPicture_->setParent(previewFrame_);
    previewPicture_->hide();
    setFocus(Qt::OtherFocusReason);

    // The movie page, hidden at start, is filled a moment after the first paint, or when shown
    // before that.
    connect(pages_, &QStackedWidget::currentChanged, this, [this](int page) {
        if (page == 1)
            fillMoviePage();
    });

    const QString documents = core::documentsFolder();
    state_.configPath = documents.isEmpty() ? QString() : documents + core::kConfigFileName;
    state_.localVersion = core::loadLocalVersion(state_.configPath);

    episodeCount_->setText(QString::number(catalog::tables()[catalog::TableId::JapaneseTitles].rowCount()));

    // The notice and counter threads start a moment after the filled list has painted, with the
    // movie page: the first screen never shares the processor with them.
    connect(
        episodeList_, &ui::EpisodeList::filled, this,
        [this] {
            ui::afterNextPaint(tvList_->viewport(), [this] {
                // The window works: an update that started this program keeps it.
                core::reportStarted(core::runDirectory());
                QTimer::singleShot(kAfterStartDelayMs, this, [this] {
                    history_->start();
                    fillMoviePage();
                    services::startStartupServices(state_, this);
                    episodeList_->foldNewlyAiredTitles();
                });
            });
        },
        Qt::SingleShotConnection);
    episodeList_->fillNow();
}

void MainWindow::showMarks() {
    if (state_.series != core::Series::Tv)
        return;
    const QSet<int> watched = history_->watched(core::Series::Tv, state_.audio);
    QSet<int> fresh = freshEpisodes_[static_cast<int>(state_.audio)];
    fresh.subtract(watched);
    tvList_->episodes()->setMarks(watched, fresh);
    searchResults_->episodes()->setMarks(watched, {});
}

void MainWindow::onHistoryLoaded() {
    // The episodes each TV list has beyond the count remembered at the last start are new: those
    // the newly aired file (which the notice rewrites for the next start) brought since. The
    // count of this start is remembered for the next.
    std::optional<core::Play> newest;
    for (core::Audio audio : {core::Audio::Japanese, core::Audio::Mandarin}) {
        const int count = episodeCountOf(core::Series::Tv, audio);
        const std::optional<int> known = history_->knownEpisodes(core::Series::Tv, audio);
        QSet<int> &fresh = freshEpisodes_[static_cast<int>(audio)];
        if (history_->hadFile() && known && *known > 0)
            for (int episode = *known + 1; episode <= count; ++episode)
                fresh.insert(episode);
        fresh.subtract(history_->watched(core::Series::Tv, audio));
        if (!newest && !fresh.isEmpty())
            newest = core::Play{core::Series::Tv, audio, *std::max_element(fresh.cbegin(), fresh.cend()), {}};
        history_->rememberKnownEpisodes(core::Series::Tv, audio, count);
    }
    // Tests that run the program wait for the writes of its start.
    history_->afterQueuedWork([] { app::noteTestEvent(QStringLiteral("history written")); });
    showMarks();
    if (!newest)
        return;
    if (const std::optional<core::Play> last = history_->lastPlayed(core::Series::Tv, newest->audio))
        newest->site = last->site;
    showDesktopNotification(QStringLiteral("岚影迷：新的一集更新啦"), HistoryWindow::episodeText(*newest), this,
                            [this, play = *newest] { playEpisode(play); });
}

void MainWindow::playEpisode(const core::Play &play) {
    const int audioIndex = play.audio == core::Audio::Mandarin ? 1 : 0;
    if (play.series == core::Series::Movies) {
        if (seriesChoice_->currentIndex() != 1) {
            seriesChoice_->setCurrentIndex(1);
            episodeList_->onSeriesChosen(1);
        }
        audioChoice_->setCurrentIndex(audioIndex);
        fillMoviePage();
        posterPlayRequest_->play(play.episode);
        return;
    }
    if (seriesChoice_->currentIndex() != 0) {
        seriesChoice_->setCurrentIndex(0);
        episodeList_->onSeriesChosen(0);
    }
    if (state_.audio != play.audio) {
        audioChoice_->setCurrentIndex(audioIndex);
        episodeList_->onAudioChosen(audioIndex);
    }
    showMarks();
    // A list emptied by the change of audio is filled by a job: the row is chosen once it is.
    if (tvList_->episodes()->rowCount() > 0)
        playTvRow(play);
    else
        connect(episodeList_, &ui::EpisodeList::filled, this, [this, play] { playTvRow(play); },
                Qt::SingleShotConnection);
}

void MainWindow::playTvRow(const core::Play &play) {
    const int row = play.episode - 1;
    if (row < 0 || row >= tvList_->episodes()->rowCount())
        return;
    // The search gives way to the list, as the clear cross does.
    if (!searchResults_->isHidden() || !noResultPicture_->isHidden())
        episodeList_->onClearCrossReleased();
    tvList_->selectRow(row);
    tvList_->scrollTo(tvList_->episodes()->index(row, 1), QAbstractItemView::PositionAtCenter);
    episodeDetails_->onRowClicked(tvList_);
    if (play.audio == core::Audio::Mandarin && play.site)
        state_.playing.site = play.site;
    playButton_->click();
}

void MainWindow::continueWatching() {
    // The plays in the file are needed: a history not loaded yet answers first.
    if (!history_->isLoaded()) {
        connect(history_, &PlayHistory::loaded, this, &MainWindow::continueWatching,
                static_cast<Qt::ConnectionType>(Qt::SingleShotConnection | Qt::UniqueConnection));
        history_->start();
        return;
    }
    const core::Series series = seriesChoice_->currentIndex() == 1 ? core::Series::Movies : core::Series::Tv;
    const core::Audio audio = audioChoice_->currentIndex() == 1 ? core::Audio::Mandarin : core::Audio::Japanese;
    const std::optional<int> next = history_->nextToContinue(series, audio, episodeCountOf(series, audio));
    if (!next) {
        ui::messageBox(QStringLiteral("已经看到最后一集了哦！"), ui::Information, QStringLiteral("温馨提示："));
        return;
    }
    core::Play play{series, audio, *next, {}};
    if (const std::optional<core::Play> last = history_->lastPlayed(series, audio))
        play.site = last->site;
    playEpisode(play);
}

void MainWindow::showHistory() {
    history_->start();
    if (!historyWindow_) {
        auto *window = new HistoryWindow(*history_, [this](const core::Play &play) { playEpisode(play); }, this);
        window->setAttribute(Qt::WA_DeleteOnClose);
        historyWindow_ = window;
    }
    historyWindow_->show();
    historyWindow_->raise();
    historyWindow_->activateWindow();
}

void MainWindow::fillMoviePage() {
    if (std::exchange(moviePageFilled_, true))
        return;
    bindPosterControls();
    layOutPosterPage();
    posterTemplateCaption_->setText(catalog::tables()[catalog::TableId::MovieTitles].value(1));
    posterWall_->build(
        [](int n) {
            char name[32];
            std::snprintf(name, sizeof name, "posters/poster_%02d.jpg", n);
            return pictureBytes(name);
        },
        [](int n) { return catalog::tables()[catalog::TableId::MovieTitles].value(n); });
}

void MainWindow::layOutPosterPage() {
    posterScrollBar_->setGeometry(movieFrame_->width() - posterScrollBar_->width() + 5, 0,
                                  posterScrollBar_->width(), movieFrame_->height());
    posterViewport_->setGeometry(1, 1, movieFrame_->width() - posterScrollBar_->width(),
                                 movieFrame_->height() - 2);
    posterSheet_->setGeometry(1, 1, posterViewport_->width() - 2, posterViewport_->height() - 2);
}

void MainWindow::closeEvent(QCloseEvent *event) {
    emit closing();
    onDestroying();
    QMainWindow::closeEvent(event);
}

void MainWindow::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton)
        magnifier_->setFocus(Qt::OtherFocusReason);
    QMainWindow::mouseReleaseEvent(event);
}

void MainWindow::onDestroying() {
    if (destroyed_)
        return;
    destroyed_ = true;
    // The state outlives the window; the history goes with the window.
    state_.playStarted = nullptr;
    delete historyWindow_.data();
    playback::closeMiniPlayer();
    if (core::fileExists(state_.playerPagePath))
        core::deleteFile(state_.playerPagePath);
}

} // namespace app
