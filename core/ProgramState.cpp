#include "core/ProgramState.h"

#include "text/Gbk.h"

namespace core {

std::string seriesName(Series series) { return text::gbk(series == Series::Tv ? "TV版" : "剧场版"); }

std::string audioName(Audio audio) { return text::gbk(audio == Audio::Japanese ? "日语" : "国语"); }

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

std::optional<Site> siteNamed(std::string_view gbkName) {
    for (Site site : {Site::Sohu, Site::Letv, Site::Iqiyi})
        if (siteName(site) == gbkName)
            return site;
    return std::nullopt;
}

} // namespace core
