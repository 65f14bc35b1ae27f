/*
 * Small helpers over ProgramState: the site names and captions the windows show, the play that
 * state.playing stands for, and the report of that play to its listener.
 */
#include "core/ProgramState.h"

namespace core {

QString siteName(Site site) {
    switch (site) {
    case Site::Sohu:
        return QStringLiteral("搜狐");
    case Site::Letv:
        return QStringLiteral("乐视");
    case Site::Iqiyi:
        return QStringLiteral("爱奇艺");
    }
    return {};
}

QString episodeItem(int number, QStringView title) {
    return QStringLiteral("第") + QString::number(number) + QStringLiteral("集  ") + title.toString();
}

QString playingCaption(QStringView episodeItem) { return QStringLiteral("正在播放：  ") + episodeItem.toString(); }

Play currentPlay(const ProgramState &state) {
    // A movie is recorded with Japanese audio whatever audio is selected.
    const Audio audio = state.series == Series::Movies ? Audio::Japanese : state.audio;
    return {state.series, audio, state.playing.episode, state.playing.site};
}

void reportPlay(const ProgramState &state, const Play &play) {
    if (state.playStarted && play.episode > 0)
        state.playStarted(play);
}

} // namespace core
