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

} // namespace core
