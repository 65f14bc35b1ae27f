/*
 * Sizes, speeds and remaining times are built as ASCII std::string first and handed out as QString
 * through fromLatin1; progressView joins them into the progress line. The probe-size rules and the
 * retry pause are plain arithmetic on their inputs.
 */
#include "core/Update.h"

#include "core/Configuration.h"
#include "text/Gbk.h"
#include "text/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace core {
namespace {

// Pads to at least two digits: 5 gives "05", while 123 stays "123".
std::string twoDigits(std::int64_t n) {
    std::string digits = std::to_string(n);
    return digits.size() < 2 ? std::string(2 - digits.size(), '0') + digits : digits;
}

// The texts below are ASCII: they are made as such and handed out as QString.
std::string decimalAscii(double value, int places) {
    // Rounds by scaling, so 1.456 with 2 places becomes 146 / 100 = 1.46 before formatting.
    const double scale = std::pow(10.0, places);
    const double rounded = std::round(value * scale) / scale;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", places, rounded);
    std::string out = buffer;
    // Zeros are trimmed only after a point, so "100" keeps its zeros while "1.50" becomes "1.5".
    if (out.find('.') != std::string::npos) {
        while (out.back() == '0')
            out.pop_back();
        if (out.back() == '.')
            out.pop_back();
    }
    // A small negative such as -0.001 with 2 places prints "-0.00", which trims to "-0" and is
    // returned as "0".
    return out == "-0" ? "0" : out;
}

std::string sizeAscii(std::int64_t n) {
    if (n < 1024)
        return std::to_string(n) + " B";
    const auto value = static_cast<double>(n);
    if (n < 1048576)
        return decimalAscii(value / 1024, 2) + " KB";
    if (n < 1073741824)
        return decimalAscii(value / 1048576, 2) + " MB";
    return decimalAscii(value / 1073741824, 2) + " GB";
}

// 1500 B/s gives 1500 / 1024 = 1.46, rounded to "1K/s"; 1,023,999 gives "1000K/s", as it is still
// below the "M" threshold.
std::string speedAscii(std::int64_t s) {
    const auto value = static_cast<double>(s);
    std::string text;
    if (s < 1000)
        text = "<1KB";
    else if (s < 1024000)
        text = decimalAscii(value / 1024, 0) + "K";
    else if (s < 1048576000)
        text = decimalAscii(value / 1048576, 1) + "M";
    else
        text = decimalAscii(value / 1073741824, 1) + "G";
    return text + "/s";
}

std::string remainingAscii(std::int64_t t) {
    if (t < 0)
        t = 0;
    const std::string seconds = twoDigits(t % 60);
    const std::string minutes = twoDigits(t / 60 % 60);
    if (t < 60)
        return "00:00:" + seconds;
    if (t < 3600)
        return "00:" + minutes + ":" + seconds;
    // Hours are not capped: 360000 s gives "100:00:00".
    return twoDigits(t / 3600) + ":" + minutes + ":" + seconds;
}

} // namespace

QString decimalText(double value, int places) { return QString::fromLatin1(decimalAscii(value, places)); }
QString formatSize(std::int64_t bytes) { return QString::fromLatin1(sizeAscii(bytes)); }
QString formatSpeed(std::int64_t bytesPerSecond) { return QString::fromLatin1(speedAscii(bytesPerSecond)); }
QString formatRemaining(std::int64_t seconds) { return QString::fromLatin1(remainingAscii(seconds)); }

ProgressView progressView(std::int64_t done, std::int64_t elapsedMs, std::int64_t total, QStringView totalText) {
    // Bytes per second: 2048 bytes in 500 ms gives 4096.
    const std::int64_t speed =
        elapsedMs > 0 ? static_cast<std::int64_t>(static_cast<double>(done) / (static_cast<double>(elapsedMs) / 1000))
                      : 0;
    // Integer division; if done exceeds total, the negative result reads "00:00:00", because
    // remainingAscii clamps it.
    const std::string remaining = speed > 0 ? remainingAscii((total - done) / speed) : "--:--:--";
    ProgressView view;
    view.line = QString::fromLatin1(sizeAscii(done) + "/") + totalText.toString() +
                QString::fromLatin1(std::string(12, ' ') + speedAscii(speed) + std::string(22, ' ') + remaining);
    const double percent = total > 0 ? static_cast<double>(done) / static_cast<double>(total) * 100 : 0;
    // Only the bar is clamped; percentText can read above 100.
    view.barPosition = static_cast<int>(std::lround(std::clamp(percent, 0.0, 100.0)));
    view.percentText = QString::fromLatin1(decimalAscii(percent, 1) + "%");
    return view;
}

QString descriptionLines(QStringView description) {
    return text::replaceMany(description, {{u"；", u"\r\n"}});
}

// The tolerance lets 999.9999999 count as 1000.
bool probedSizeAccepted(std::string_view sizeText) { return leadingDecimal(sizeText) - 1000 >= -0.0000001; }

std::int64_t probedSize(std::string_view sizeText) {
    const double value = leadingDecimal(sizeText);
    // Values at or above 9.2e18 give 0, which keeps the cast within int64's range.
    return value >= 9.2e18 ? 0 : static_cast<std::int64_t>(value);
}

// 1 failed attempt gives 1000 ms, 3 give 4000 ms, and 6 double to 32000, capped at 30000; 0 or
// less gives 1000 ms.
int retryPauseMs(int failedAttempts) {
    int pause = 1000;
    for (int i = 1; i < failedAttempts && pause < 30000; ++i)
        pause *= 2;
    return std::min(pause, 30000);
}

} // namespace core
