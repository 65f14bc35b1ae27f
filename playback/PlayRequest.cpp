#include "playback/PlayRequest.h"

#include "playback/MiniPlayerWindow.h"
#include "text/Gbk.h"
#include "ui/MessageBox.h"

namespace playback {

ListPlayRequest::ListPlayRequest(QPushButton *playButton, core::ProgramState &state, QObject *parent)
    : QObject(parent), state_(state) {
    connect(playButton, &QPushButton::clicked, this, [this] { onPlayClicked(); });
}

ListPlayRequest::~ListPlayRequest() { closeMiniPlayer(); }

void ListPlayRequest::onPlayClicked() {
    const core::ChosenEpisode &chosen = state_.chosen;
    if (chosen.playIds.empty()) {
        ui::messageBox(text::gbk("请先选择一集再观看哦"), ui::Information, text::gbk("提示："));
        return;
    }
    // A row without an episode number has nothing to play.
    if (chosen.number < 1)
        return;
    core::NowPlaying &playing = state_.playing;
    playing.episode = chosen.number;
    playing.caption = text::gbk("正在播放：  第") + std::to_string(chosen.number) + text::gbk("集  ") + chosen.title;
    // What is played is the chosen episode, whatever the main window's lists are clicked on later.
    playing.episodeIds = chosen.playIds;
    openMiniPlayer(state_);
}

} // namespace playback
