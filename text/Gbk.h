#pragma once
// GBK, where the outside world speaks it: the catalogue tables, the configuration file, the newly
// aired episodes file, the player page, the scripts, and the network pages and forms that are GBK.
// Each of those edges decodes with fromGbk and encodes with toGbk; everything above them holds
// QString.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <string>
#include <string_view>

namespace text {

// GBK bytes to a program text. A byte from 0x81 to 0xFE starts a two-byte unit; a unit GBK does
// not map (and a lead byte that ends the bytes, or a lone 0xFF) becomes one U+FFFD.
QString fromGbk(QByteArrayView gbk);
// A program text to GBK bytes, for a GBK file or form. A character GBK cannot hold becomes "?":
// the file or form keeps its place, as a text typed in a GBK system would.
QByteArray toGbk(QStringView text);

// The same conversions between GBK and UTF-8 bytes, for the byte layer.

// GBK bytes to UTF-8. A byte from 0x81 to 0xFE starts a two-byte unit; a unit GBK does not map
// (and a lead byte that ends the text, or a lone 0xFF) becomes one U+FFFD.
std::string gbkToUtf8(std::string_view gbk);
// UTF-8 to GBK. Characters GBK cannot hold become "?".
std::string utf8ToGbk(std::string_view utf8);

} // namespace text

namespace text {
// A program text written in the source (UTF-8) as the GBK bytes the program works with.
inline std::string gbk(std::string_view utf8Literal) { return utf8ToGbk(utf8Literal); }
} // namespace text
