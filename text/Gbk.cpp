#include "Gbk.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace text {
namespace {

// One converter per thread and direction: opening one is far dearer than a conversion, and a
// converter is never shared between threads. It is reset to its initial state before each use.
class Converter {
public:
    Converter(const char *from, const char *to) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (valid())
            iconv_close(cd_);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t reset() {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        return cd_;
    }

private:
    iconv_t cd_;
};

// How many bytes of `rest` (where the converter stopped) one replacement stands for.
using BadInputLength = size_t (*)(std::string_view rest);

// Converts `in`; every input unit the converter cannot take becomes `replacement`.
std::string convert(std::string_view in, Converter &converter, std::string_view replacement,
                    BadInputLength badInputLength) {
    std::string out;
    if (in.empty() || !converter.valid())
        return out;
    iconv_t cd = converter.reset();
    out.resize(in.size() * 2 + 16);
    char *src = const_cast<char *>(in.data());
    size_t srcLeft = in.size();
    size_t written = 0;
    while (srcLeft > 0) {
        char *dst = out.data() + written;
        size_t dstLeft = out.size() - written;
        const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        written = out.size() - dstLeft;
        if (rc != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ or EINVAL: replace the unit and go on behind it.
        out.resize(written);
        out.append(replacement);
        written = out.size();
        out.resize(written + srcLeft * 2 + 16);
        const size_t step = std::clamp<size_t>(badInputLength({src, srcLeft}), 1, srcLeft);
        src += step;
        srcLeft -= step;
    }
    out.resize(written);
    return out;
}

// A lead byte (0x81 to 0xFE) takes the byte after it along, whatever it is, as every search over
// program texts does: an unmapped pair is one unit, and the character after it is read whole.
// 0x80 and 0xFF lead no pair in code page 936 and stand alone.
size_t gbkUnitLength(std::string_view rest) {
    const auto lead = static_cast<unsigned char>(rest[0]);
    return lead >= 0x81 && lead <= 0xFE ? 2 : 1;
}

// A whole UTF-8 character GBK cannot hold is one unit; a broken sequence goes a byte at a time.
size_t utf8UnitLength(std::string_view rest) {
    const auto lead = static_cast<unsigned char>(rest[0]);
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length > rest.size())
        return 1;
    for (size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(rest[i]) & 0xC0) != 0x80)
            return 1;
    }
    return length;
}

} // namespace

std::string gbkToUtf8(std::string_view gbk) {
    // ASCII reads the same in both, and numbers and identifiers are nothing else.
    if (std::all_of(gbk.begin(), gbk.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::string(gbk);
    thread_local Converter converter("GBK", "UTF-8");
    return convert(gbk, converter, "\xEF\xBF\xBD", gbkUnitLength);
}

std::string utf8ToGbk(std::string_view utf8) {
    thread_local Converter converter("UTF-8", "GBK");
    return convert(utf8, converter, "?", utf8UnitLength);
}

QString fromGbk(QByteArrayView gbk) {
    return QString::fromStdString(gbkToUtf8(std::string_view(gbk.data(), static_cast<size_t>(gbk.size()))));
}

QByteArray toGbk(QStringView text) {
    const QByteArray utf8 = text.toUtf8();
    const std::string gbk = utf8ToGbk(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
    return QByteArray(gbk.data(), static_cast<qsizetype>(gbk.size()));
}

} // namespace text
