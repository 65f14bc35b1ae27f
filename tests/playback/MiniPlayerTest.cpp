// The "播放" button and the mini player on a started main window, with the real embedded browser.

#include "TestSupport.h"
#include "app/WarmUp.h"
#include "playback/Browser.h"
#include "catalog/Catalog.h"
#include "playback/MiniPlayerWindow.h"
#include "playback/PlayRequest.h"
#include "core/PlayerPage.h"
#include "playback/SystemBrowser.h"
#include "MainWindowFixture.h"
#include "text/Gbk.h"
#include "ui/Controls.h"
#include "ui/MessageBox.h"
#include "core/Files.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

#include <string>
#include <vector>

namespace {
// A catalogue value as the GBK text the program state holds.
std::string gbkValue(const QString &value) { return text::toGbk(value).toStdString(); }
} // namespace

namespace {

using catalog::TableId;

std::string u8(const std::string &gbk) { return text::gbkToUtf8(gbk); }
std::string title(const QWidget *w) { return w->windowTitle().toStdString(); }

// The mini player's browser is the web engine's view, made by the browser module.
QWebEngineView *webView(playback::MiniPlayerWindow *player) {
    return qobject_cast<QWebEngineView *>(player->browser);
}

class MiniPlayerTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ui::setMessageBoxHook([this](const QString &text, int style, const QString &caption) {
            messages.push_back(text.toStdString() + "|" + std::to_string(style) + "|" + caption.toStdString());
            return int(ui::AnswerOk);
        });
        playback::setBrowserOpener([this](const std::string &address) { messages.push_back("open:" + address); });
    }
    void TearDown() override {
        playback::closeMiniPlayer();
        ui::setMessageBoxHook({});
        playback::setBrowserOpener({});
        MainWindowTest::TearDown();
    }

    // What a click on episode row n leaves behind: the chosen episode in the state.
    void chooseEpisode(int n, bool mandarin = false) {
        state->audio = mandarin ? core::Audio::Mandarin : core::Audio::Japanese;
        const auto &t = catalog::tables();
        core::ChosenEpisode &chosen = state->chosen;
        chosen.number = n;
        if (mandarin) {
            chosen.title = t[TableId::MandarinTitles].value(n);
            chosen.playIds = {t[TableId::MandarinSohuIds].value(n), t[TableId::MandarinLetvIds].value(n),
                              t[TableId::MandarinIqiyiIds].value(n)};
        } else {
            chosen.title = t[TableId::JapaneseTitles].value(n);
            chosen.playIds = {t[TableId::JapaneseSohuIds].value(n)};
        }
    }

    // Clicks "播放" and waits for the mini player's page to finish loading.
    playback::MiniPlayerWindow *play() {
        QTest::mouseClick(controls().playButton, Qt::LeftButton);
        playback::MiniPlayerWindow *player = playback::miniPlayer();
        if (player)
            watchLoads(player);
        return player;
    }
    void watchLoads(playback::MiniPlayerWindow *player) {
        if (watched_ == player)
            return;
        watched_ = player;
        QObject::connect(webView(player), &QWebEngineView::loadStarted, player, [this] { ++loadsStarted; });
        QObject::connect(webView(player), &QWebEngineView::loadFinished, player, [this](bool ok) {
            ++loadsFinished;
            lastLoadOk = ok;
        });
    }
    // Waits until `total` page loads have finished since the first play; answers false on a
    // time-out or when more loads than that have started.
    bool waitForLoads(int total) {
        return testsupport::waitUntil([&] { return loadsFinished >= total; }, 60000) && loadsStarted == total;
    }
    // The page file's text (its bytes are the player page tests' concern).
    QString page() const { return text::fromGbk(core::readFile(state->playerPagePath).value_or("")); }

    std::vector<std::string> messages;
    QPointer<playback::MiniPlayerWindow> watched_;
    int loadsStarted = 0, loadsFinished = 0;
    bool lastLoadOk = false;
};

TEST_F(MiniPlayerTest, PlayWithNothingChosenShowsTheMessage) {
    QTest::mouseClick(controls().playButton, Qt::LeftButton);
    EXPECT_EQ(messages, (std::vector<std::string>{"请先选择一集再观看哦|64|提示："}));
    EXPECT_EQ(playback::miniPlayer(), nullptr);
}

TEST_F(MiniPlayerTest, PlayOpensTheMiniPlayerOnTheChosenEpisode) {
    chooseEpisode(12);
    playback::MiniPlayerWindow *player = play();
    ASSERT_NE(player, nullptr);
    const std::string name = u8(gbkValue(catalog::tables()[TableId::JapaneseTitles].value(12)));
    EXPECT_EQ(title(player), "正在播放：  第12集  " + name);
    EXPECT_EQ(state->playing.episode, 12);
    EXPECT_EQ(player->episodeChoice->count(), catalog::tables()[TableId::JapaneseTitles].rowCount());
    EXPECT_EQ(player->episodeChoice->currentIndex(), 11);
    EXPECT_EQ(player->episodeChoice->currentText().toStdString(), "第12集  " + name);
    ASSERT_EQ(player->siteChoice->count(), 1);
    EXPECT_EQ(player->siteChoice->itemText(0).toStdString(), "搜狐");
    EXPECT_EQ(page(), core::playerPageText(core::sohuIdPageTemplate(),
                                               catalog::tables()[TableId::JapaneseSohuIds].value(12)));
    EXPECT_TRUE(messages.empty());

    // The real browser loads the page file.
    ASSERT_TRUE(waitForLoads(1));
    EXPECT_TRUE(lastLoadOk);
    EXPECT_EQ(playback::browserShownFile(player->browser), state->playerPagePath);

    // Activating the window again refills nothing.
    player->fillIfNeeded();
    QTest::qWait(300);
    EXPECT_EQ(loadsStarted, 1);

    // A second play request reuses the window and loads the new episode in place.
    player->showMinimized();
    chooseEpisode(13);
    EXPECT_EQ(play(), player);
    EXPECT_FALSE(player->isMinimized());
    EXPECT_EQ(player->episodeChoice->currentIndex(), 12);
    ASSERT_TRUE(waitForLoads(2));
}

// The warm-up makes the mini player ahead, hidden, around the browser it warmed: nothing is open
// until "播放", which shows that window and plays in it; closing the main window takes it away
// unplayed.
TEST_F(MiniPlayerTest, TheWarmUpMakesTheMiniPlayerAheadAndThePlayShowsIt) {
    bool warmed = false;
    app::warmUpAfterFirstPaint(window.get(), *state, [&] { warmed = true; });
    window->update(); // the paint the warm-up waits for
    ASSERT_TRUE(testsupport::waitUntil([&] { return warmed; }, 60000));
    EXPECT_EQ(playback::miniPlayer(), nullptr);
    QPointer<playback::MiniPlayerWindow> made;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *player = qobject_cast<playback::MiniPlayerWindow *>(top))
            made = player;
    ASSERT_TRUE(made);
    EXPECT_FALSE(made->isVisible());
    EXPECT_TRUE(webView(made)) << "the warmed browser is the player's";

    chooseEpisode(12);
    EXPECT_EQ(play(), made.data());
    EXPECT_TRUE(made->isVisible());
    ASSERT_TRUE(waitForLoads(1));
    EXPECT_TRUE(lastLoadOk);
    EXPECT_EQ(playback::browserShownFile(made->browser), state->playerPagePath);

    // Closed by the user, the next play makes a new one.
    made->close();
    ASSERT_TRUE(testsupport::waitUntil([&] { return made.isNull(); }));
    EXPECT_NE(play(), nullptr);

    // One made ahead and never played goes with the main window.
    playback::closeMiniPlayer();
    playback::prepareMiniPlayer(*state);
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *player = qobject_cast<playback::MiniPlayerWindow *>(top))
            made = player;
    ASSERT_TRUE(made);
    window->close();
    EXPECT_TRUE(made.isNull());
}

TEST_F(MiniPlayerTest, PlayAfterARealClickOnARow) {
    const QModelIndex row = controls().tvList->model()->index(11, 1);
    controls().tvList->scrollTo(row);
    QTest::mouseClick(controls().tvList->viewport(), Qt::LeftButton, {},
                      controls().tvList->visualRect(row).center());
    ASSERT_TRUE(testsupport::waitForWorkers());
    playback::MiniPlayerWindow *player = play();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(title(player), "正在播放：  第12集  " + u8(gbkValue(catalog::tables()[TableId::JapaneseTitles].value(12))));
    EXPECT_EQ(state->playing.playId, catalog::tables()[TableId::JapaneseSohuIds].value(12));
    ASSERT_TRUE(waitForLoads(1));
}

// Enter on a row chosen from the keyboard plays it as "播放" does.
TEST_F(MiniPlayerTest, EnterPlaysTheRowChosenFromTheKeyboard) {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    controls().tvList->setFocus();
    QTest::keyClick(controls().tvList, Qt::Key_Down);
    QTest::keyClick(controls().tvList, Qt::Key_Down);
    ASSERT_TRUE(testsupport::waitForWorkers());
    QTest::keyClick(controls().tvList, Qt::Key_Return);
    playback::MiniPlayerWindow *player = playback::miniPlayer();
    ASSERT_NE(player, nullptr);
    watchLoads(player);
    EXPECT_EQ(title(player), "正在播放：  第2集  " + u8(gbkValue(catalog::tables()[TableId::JapaneseTitles].value(2))));
    EXPECT_EQ(state->playing.playId, catalog::tables()[TableId::JapaneseSohuIds].value(2));
    ASSERT_TRUE(waitForLoads(1));
}

TEST_F(MiniPlayerTest, PreviousAndNextSteps) {
    const int last = catalog::tables()[TableId::JapaneseTitles].rowCount();
    chooseEpisode(1);
    playback::MiniPlayerWindow *player = play();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(waitForLoads(1));
    QTest::mouseClick(player->previousButton, Qt::LeftButton);
    EXPECT_EQ(messages, (std::vector<std::string>{"已经是第一集了哦！|64|温馨提示："}));

    // Choosing the item of the playing episode reloads nothing.
    player->episodeChoice->setCurrentIndex(0);
    emit player->episodeChoice->activated(0);
    QTest::qWait(300);
    EXPECT_EQ(loadsStarted, 1);
    EXPECT_EQ(state->playing.episode, 1);

    // Next from episode 7 plays episode 8.
    player->episodeChoice->setCurrentIndex(6);
    emit player->episodeChoice->activated(6);
    EXPECT_EQ(state->playing.episode, 7);
    ASSERT_TRUE(waitForLoads(2));
    QTest::mouseClick(player->nextButton, Qt::LeftButton);
    EXPECT_EQ(state->playing.episode, 8);
    EXPECT_EQ(player->episodeChoice->currentIndex(), 7);
    EXPECT_EQ(player->windowTitle(), QStringLiteral("正在播放：  ") + player->episodeChoice->itemText(7));
    EXPECT_EQ(page(), core::playerPageText(core::sohuIdPageTemplate(),
                                               catalog::tables()[TableId::JapaneseSohuIds].value(8)));
    ASSERT_TRUE(waitForLoads(3));

    // Previous goes back; on the last item next refuses.
    QTest::mouseClick(player->previousButton, Qt::LeftButton);
    EXPECT_EQ(state->playing.episode, 7);
    ASSERT_TRUE(waitForLoads(4));
    player->episodeChoice->setCurrentIndex(last - 1);
    emit player->episodeChoice->activated(last - 1);
    EXPECT_EQ(state->playing.episode, last);
    ASSERT_TRUE(waitForLoads(5));
    messages.clear();
    QTest::mouseClick(player->nextButton, Qt::LeftButton);
    EXPECT_EQ(messages, (std::vector<std::string>{"已经是最后一集了哦！|64|温馨提示："}));
    QTest::qWait(300);
    EXPECT_EQ(loadsStarted, 5);
    EXPECT_EQ(state->playing.episode, last);
}

TEST_F(MiniPlayerTest, SiteListsAndSiteSwitching) {
    const auto &t = catalog::tables();
    chooseEpisode(5, true);
    playback::MiniPlayerWindow *player = play();
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(player->siteChoice->count(), 3);
    EXPECT_EQ(player->siteChoice->itemText(0).toStdString(), "搜狐");
    EXPECT_EQ(player->siteChoice->itemText(1).toStdString(), "乐视");
    EXPECT_EQ(player->siteChoice->itemText(2).toStdString(), "爱奇艺");
    EXPECT_EQ(player->siteChoice->currentIndex(), 0);
    EXPECT_EQ(player->episodeChoice->count(), t[TableId::MandarinTitles].rowCount());
    EXPECT_EQ(page(), core::playerPageText(core::sohuVidPageTemplate(), t[TableId::MandarinSohuIds].value(5)));
    ASSERT_TRUE(waitForLoads(1));
    // The watch finds the browser's render widget and stops.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !player->flashWatch->isActive(); }));
    EXPECT_NE(player->flashWindow(), nullptr);

    // Sohu to iQiyi: the iQiyi page, no watch.
    player->siteChoice->setCurrentIndex(2);
    emit player->siteChoice->activated(2);
    EXPECT_EQ(page(), core::playerPageText(core::iqiyiPageTemplate(), t[TableId::MandarinIqiyiIds].value(5)));
    EXPECT_FALSE(player->flashWatch->isActive());
    ASSERT_TRUE(waitForLoads(2));
    // Back to Sohu: the watch runs again.
    player->siteChoice->setCurrentIndex(0);
    emit player->siteChoice->activated(0);
    EXPECT_TRUE(player->flashWatch->isActive());
    EXPECT_EQ(page(), core::playerPageText(core::sohuVidPageTemplate(), t[TableId::MandarinSohuIds].value(5)));
    ASSERT_TRUE(waitForLoads(3));

    // The chosen site is kept across closing and reopening.
    player->siteChoice->setCurrentIndex(1);
    emit player->siteChoice->activated(1);
    ASSERT_TRUE(waitForLoads(4));
    player->close();
    ASSERT_TRUE(testsupport::waitUntil([] { return playback::miniPlayer() == nullptr; }));
    chooseEpisode(6, true);
    player = play();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->siteChoice->currentIndex(), 1);
    EXPECT_EQ(page(), core::playerPageText(core::letvPageTemplate(), t[TableId::MandarinLetvIds].value(6)));
    ASSERT_TRUE(waitForLoads(5));

    // Movies: only LeTV, the movie's id whatever the audio.
    state->series = core::Series::Movies;
    state->playing.episode = 3;
    state->playing.caption = QStringLiteral("正在播放：  第3集  ") + t[TableId::MovieTitles].value(3);
    playback::openMiniPlayer(*state);
    ASSERT_EQ(player->siteChoice->count(), 1);
    EXPECT_EQ(player->siteChoice->itemText(0).toStdString(), "乐视");
    EXPECT_EQ(player->episodeChoice->count(), t[TableId::MovieTitles].rowCount());
    EXPECT_EQ(player->episodeChoice->currentIndex(), 2);
    EXPECT_EQ(page(), core::playerPageText(core::letvPageTemplate(), t[TableId::MovieVideoIds].value(3)));
    ASSERT_TRUE(waitForLoads(6));
    EXPECT_TRUE(messages.empty());
}

TEST_F(MiniPlayerTest, MarkedEpisodeOpensTheCoverPageAfterTheMessage) {
    chooseEpisode(687);
    playback::MiniPlayerWindow *player = play();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(page(), core::playerPageText(core::sohuIdPageTemplate(), u"*x0020slaexf"));
    EXPECT_EQ(messages, (std::vector<std::string>{"即将跳转到新窗口进行播放...|64|提示：",
                                                  "open:http://v.qq.com/cover/5/53q0eh78q97e4d1/x0020slaexf.html"}));
    ASSERT_TRUE(waitForLoads(1));
}

TEST_F(MiniPlayerTest, OnTopFollowsTheCheckBox) {
    chooseEpisode(2);
    playback::MiniPlayerWindow *player = play();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(waitForLoads(1));
    EXPECT_FALSE(player->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    const QRect placement = player->geometry();
    QTest::mouseClick(player->stayOnTop, Qt::LeftButton);
    EXPECT_TRUE(player->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(player->isVisible());
    EXPECT_EQ(player->geometry(), placement);
    QTest::mouseClick(player->stayOnTop, Qt::LeftButton);
    EXPECT_FALSE(player->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(player->isVisible());
    EXPECT_EQ(player->geometry(), placement);
}

TEST_F(MiniPlayerTest, TooFewIdsForTheSiteKeepTheLastId) {
    // A Japanese episode chosen, then the audio switched to Mandarin with LeTV left from before:
    // the list holds one id where LeTV needs the second.
    chooseEpisode(4);
    state->audio = core::Audio::Mandarin;
    state->playing.site = core::Site::Letv;
    state->playing.playId = "1573908";
    playback::MiniPlayerWindow *player = play();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(state->playing.playId, "1573908");
    EXPECT_EQ(page(), core::playerPageText(core::letvPageTemplate(), u"1573908"));
    ASSERT_TRUE(waitForLoads(1));
    // Switching to iQiyi writes no page rather than one with a missing id.
    player->siteChoice->setCurrentIndex(2);
    emit player->siteChoice->activated(2);
    EXPECT_FALSE(core::fileExists(state->playerPagePath));
    ASSERT_TRUE(waitForLoads(2));
}

TEST_F(MiniPlayerTest, SizeLimitsAndLayout) {
    chooseEpisode(2);
    playback::MiniPlayerWindow *player = play();
    ASSERT_NE(player, nullptr);
    // The sizes count the window system's frame (here the platform's own): the client area is
    // smaller by it, and the controls lie where the outer size puts them, the strip ending inside.
    const QMargins frame = player->windowHandle()->frameMargins();
    const QSize extra(frame.left() + frame.right(), frame.top() + frame.bottom());
    EXPECT_EQ(player->size() + extra, QSize(976, 646));
    EXPECT_EQ(player->minimumSize() + extra, QSize(699, 391));
    EXPECT_EQ(player->browser->geometry(), QRect(-2, -2, 980, 566));
    EXPECT_EQ(player->controlStrip->geometry(), QRect(-2, 564, 980, 15));
    EXPECT_EQ(player->previousButton->geometry(), QRect(15, 565, 72, 32));
    EXPECT_EQ(player->nextButton->geometry(), QRect(102, 565, 72, 32));
    EXPECT_EQ(player->episodeChoice->geometry(), QRect(199, 567, 526, 28));
    EXPECT_EQ(player->switchLabel->geometry(), QRect(728, 569, 56, 24));
    EXPECT_EQ(player->siteChoice->geometry(), QRect(787, 567, 100, 23));
    EXPECT_EQ(player->stayOnTop->geometry(), QRect(894, 571, 56, 24));
    EXPECT_LT(player->previousButton->geometry().bottom(), player->height());

    player->resize(QSize(699, 391) - extra);
    EXPECT_EQ(player->episodeChoice->width(), 249);
    player->resize(300, 200);
    EXPECT_EQ(player->size() + extra, QSize(699, 391));
    player->resize(6000, 6000);
    EXPECT_EQ(player->maximumSize() + extra, QSize(5000, 5000));
    EXPECT_LE(player->width(), 5000);
    EXPECT_LE(player->height(), 5000);
    ASSERT_TRUE(waitForLoads(1));
}

TEST_F(MiniPlayerTest, RightClicksNeverReachThePageOnceTheWatchFoundIt) {
    chooseEpisode(3);
    playback::MiniPlayerWindow *player = play();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(waitForLoads(1));
    ASSERT_TRUE(lastLoadOk);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !player->flashWatch->isActive(); }));
    QWidget *render = player->flashWindow();
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(render, player->browser->focusProxy());

    QWebEnginePage *page = webView(player)->page();
    bool ready = false;
    page->runJavaScript(QStringLiteral("window.seen = [];"
                                       "for (const kind of ['mousedown', 'mouseup', 'contextmenu'])"
                                       "  document.addEventListener(kind, e => seen.push(kind + e.button), true);"
                                       "true"),
                        [&](const QVariant &) { ready = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return ready; }));
    auto seen = [&] {
        QString result;
        bool done = false;
        page->runJavaScript(QStringLiteral("seen.join(',')"), [&](const QVariant &v) {
            result = v.toString();
            done = true;
        });
        testsupport::waitUntil([&] { return done; });
        return result.toStdString();
    };

    const QPoint middle(render->width() / 2, render->height() / 2);
    QTest::mouseClick(render, Qt::RightButton, {}, middle);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, middle, render->mapToGlobal(middle));
    QCoreApplication::sendEvent(render, &menu);
    // A left click does reach the page: the recording works.
    QTest::mouseClick(render, Qt::LeftButton, {}, middle);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !seen().empty(); }));
    QTest::qWait(200);
    EXPECT_EQ(seen(), "mousedown0,mouseup0");
    // Without the watch's filter the same right click does reach the page.
    render->removeEventFilter(player);
    QTest::mouseClick(render, Qt::RightButton, {}, middle);
    ASSERT_TRUE(testsupport::waitUntil([&] { return seen() != "mousedown0,mouseup0"; }));
    // The page may see the right button's events in its own order (on a busy machine its context
    // menu event has come first): every one after the left click is of the right button.
    const QStringList events = QString::fromStdString(seen()).split(QLatin1Char(','));
    ASSERT_GT(events.size(), 2) << seen();
    EXPECT_EQ(events.mid(0, 2), (QStringList{QStringLiteral("mousedown0"), QStringLiteral("mouseup0")})) << seen();
    for (const QString &event : events.mid(2))
        EXPECT_TRUE(event.endsWith(QLatin1Char('2'))) << seen();

    // The page refuses new windows: asking for one makes no second page and no window.
    const int windows = QApplication::topLevelWidgets().size();
    ready = false;
    page->runJavaScript(QStringLiteral("window.open('about:blank'); true"), [&](const QVariant &) { ready = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return ready; }));
    QTest::qWait(300);
    EXPECT_EQ(player->browser->findChildren<QWebEnginePage *>().size(), 1);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
}

TEST_F(MiniPlayerTest, PosterHoverThenPlayPlaysThatMovie) {
    const auto &t = catalog::tables();
    controls().seriesChoice->setCurrentIndex(1);
    emit controls().seriesChoice->activated(1);
    ui::PictureBox *poster = window->posterWall()->posterPictures()[4];
    auto hoverPoster = [&] {
        emit poster->mouseMoved(QPoint(10, 10));
        emit controls().hoverOverlay->mouseMoved(QPoint(10, 10));
    };
    hoverPoster();
    EXPECT_EQ(window->posterWall()->hoveredMovie(), 5);
    EXPECT_EQ(controls().hoverOverlay->parentWidget(), poster);
    EXPECT_FALSE(controls().hoverOverlay->isHidden());
    EXPECT_TRUE(state->hoverCapture);
    EXPECT_EQ(QWidget::mouseGrabber(), controls().hoverOverlay);

    // A move over the window's background ends the hover; the movie stays the one hovered.
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), window->centralWidget()->mapToGlobal(QPointF(2, 2)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window->centralWidget(), &move);
    EXPECT_TRUE(controls().hoverOverlay->isHidden());
    EXPECT_FALSE(state->hoverCapture);
    EXPECT_EQ(window->posterWall()->hoveredMovie(), 5);

    hoverPoster();
    emit controls().hoverPlayButton->clicked();
    EXPECT_TRUE(controls().hoverOverlay->isHidden());
    EXPECT_FALSE(state->hoverCapture);
    playback::MiniPlayerWindow *player = playback::miniPlayer();
    ASSERT_NE(player, nullptr);
    watchLoads(player);
    EXPECT_EQ(state->playing.episode, 5);
    EXPECT_EQ(title(player), "正在播放：  第5集  " + u8(gbkValue(t[TableId::MovieTitles].value(5))));
    EXPECT_EQ(page(), core::playerPageText(core::letvPageTemplate(), t[TableId::MovieVideoIds].value(5)));
    EXPECT_TRUE(messages.empty());

    // Mandarin audio: the message, then the movie's show page in the system browser only.
    controls().audioChoice->setCurrentIndex(1);
    hoverPoster();
    emit controls().hoverPlayButton->clicked();
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "即将跳转到新窗口进行播放...|64|提示：",
                            "open:http://v.youku.com/v_show/id_" + gbkValue(t[TableId::MovieYoukuIds].value(5)) + ".html"}));
}

TEST_F(MiniPlayerTest, TrailerCommandReturnsOnlyAfterItsWindowCloses) {
    QAction *command = window->findChild<QAction *>(QStringLiteral("M19剧场版预告"));
    ASSERT_NE(command, nullptr);
    bool sawWindow = false;
    QString pageWhileOpen;
    QTimer::singleShot(500, [&] {
        auto *trailer = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        sawWindow = trailer && trailer->objectName() == QStringLiteral("TrailerWindow") && trailer->isModal();
        pageWhileOpen = page();
        if (trailer)
            trailer->close();
    });
    command->trigger();
    EXPECT_TRUE(sawWindow);
    // The trailer is no play of an episode.
    EXPECT_TRUE(window->playHistory()->latest().isEmpty());
    EXPECT_EQ(pageWhileOpen, core::playerPageText(core::sohuIdPageTemplate(), u"78767656"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
