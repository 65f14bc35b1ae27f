#include "core/ProgramState.h"

#include "text/Gbk.h"

namespace core {

std::string siteName(Site site) {
    switch (site) {
    case Site::Sohu:
        return text::gbk("搜狐");
    case Site::Letv:
        return text::gbk("乐视");
    case Site::Iqiyi:
        return text::gbk("爱奇艺");
    }
    return {};
}

std::string episodeItem(int number, std::string_view title) {
    // Made for every item of the mini player's episode list: the GBK words are converted once.
    static const std::string before = text::gbk("第"), after = text::gbk("集  ");
    return before + std::to_string(number) + after + std::string(title);
}

std::string playingCaption(std::string_view episodeItem) {
    static const std::string playing = text::gbk("正在播放：  ");
    return playing + std::string(episodeItem);
}

} // namespace core
