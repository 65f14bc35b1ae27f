/*
 * Turns a click on a play button into a play. The list's request copies the chosen episode's
 * number, caption and ids into the shared program state and opens the mini player, which then
 * fills itself from that state. The poster wall's request does the same for the movie under the
 * mouse. When the poster wall's audio choice is not the first entry, it sends the movie to its
 * Youku page in the system browser instead.
 */
#include "playback/PlayRequest.h"

#include "catalog/Catalog.h"
#include "net/Services.h"
#include "playback/MiniPlayerWindow.h"
#include "playback/SystemBrowser.h"
#include "text/Gbk.h"
#include "text/Text.h"
#include "ui/MessageBox.h"
#include "ui/PosterWall.h"

namespace playback {

ListPlayRequest::ListPlayRequest(QPushButton *playButton, core::ProgramState &state, QObject *parent)
    : QObject(parent), state_(state) {
    connect(playButton, &QPushButton::clicked, this, [this] { onPlayClicked(); });
}

// Ending the list request also destroys the open mini player and the one made ahead.
ListPlayRequest::~ListPlayRequest() { closeMiniPlayer(); }

void ListPlayRequest::onPlayClicked() {
    const core::ChosenEpisode &chosen = state_.chosen;
    // With no ids chosen, the user is told and nothing opens.
    if (chosen.playIds.isEmpty()) {
        ui::messageBox(QStringLiteral("请先选择一集再观看哦"), ui::Information, QStringLiteral("提示："));
        return;
    }
    // A row without an episode number has nothing to play.
    if (chosen.number < 1)
        return;
    core::NowPlaying &playing = state_.playing;
    playing.episode = chosen.number;
    playing.caption = core::playingCaption(core::episodeItem(chosen.number, chosen.title));
    // What is played is the chosen episode, whatever the main window's lists are clicked on later.
    playing.episodeIds = chosen.playIds;
    // openMiniPlayer clears miniPlayerFilled first, so the window fills once for this request even
    // if it is already open.
    openMiniPlayer(state_);
}

PosterPlayRequest::PosterPlayRequest(QPushButton *playButton, ui::PosterWall *wall, QComboBox *audioChoice,
                                     core::ProgramState &state, QObject *parent)
    : QObject(parent), wall_(wall), audioChoice_(audioChoice), state_(state) {
    connect(playButton, &QPushButton::clicked, this, [this] { onPlayClicked(); });
}

void PosterPlayRequest::onPlayClicked() {
    wall_->endHover();
    play(wall_->hoveredMovie());
}

void PosterPlayRequest::play(int movie) {
    core::NowPlaying &playing = state_.playing;
    // The episode is set on both paths, but only the mini player path updates the caption.
    playing.episode = movie;
    // The audio chosen in the combo box decides, whatever the list last showed.
    if (audioChoice_->currentIndex() != 0) {
        core::reportPlay(state_, {core::Series::Movies, core::Audio::Mandarin, movie, std::nullopt});
        // The table's id is turned into GBK bytes and then percent-encoded into the page address.
        const std::string id = text::toGbk(catalog::tables()[catalog::TableId::MovieYoukuIds].value(movie)).toStdString();
        ui::messageBox(QStringLiteral("即将跳转到新窗口进行播放..."), ui::Information, QStringLiteral("提示："));
        openPageForUser(std::string(net::kYoukuShowAddress) + "/v_show/id_" + text::percentEncoded(id) + ".html");
        return;
    }
    playing.caption = core::playingCaption(core::episodeItem(movie, catalog::tables()[catalog::TableId::MovieTitles].value(movie)));
    openMiniPlayer(state_);
}

} // namespace playback
