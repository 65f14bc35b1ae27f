#pragma once
// The self-update's texts and rules: sizes, speeds and remaining times as the progress line shows
// them, the progress line itself, the size the probe must find, and the pause between attempts.

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

namespace core {

// "1023 B", "1.5 KB", "1 MB", "1 GB": powers of 1,024, two decimals at most, no trailing zeros.
QString formatSize(std::int64_t bytes);
// "<1KB/s", "1000K/s", "1.5M/s", "1.2G/s": thresholds 1,000, 1,024,000 and 1,048,576,000.
QString formatSpeed(std::int64_t bytesPerSecond);
// "00:00:05", "00:01:15", "100:00:00".
QString formatRemaining(std::int64_t seconds);
// A number rounded to `places` decimals, written without trailing zeros (and without a point
// when nothing follows it).
QString decimalText(double value, int places);

// What the progress shows after `done` of `total` bytes in `elapsedMs` since the download began.
struct ProgressView {
    QString line;        // done "/" total, speed, remaining time
    int barPosition = 0; // 0 to 100
    QString percentText; // one decimal at most, then "%"
};
// `totalText` is the total as formatSize wrote it when the download began. With no time or no
// speed yet the remaining time reads "--:--:--".
ProgressView progressView(std::int64_t done, std::int64_t elapsedMs, std::int64_t total, QStringView totalText);

// The description as the update window shows it: each "；"-separated item on its own line.
QString descriptionLines(QStringView description);

// True when the probed size text names a file of 1,000 bytes or more.
bool probedSizeAccepted(std::string_view sizeText);
// The probed size text as a byte count (0 when it is no number).
std::int64_t probedSize(std::string_view sizeText);

// The pause before download attempt n + 1 after n failed ones (n >= 1): 1 s, doubling, at most 30 s.
int retryPauseMs(int failedAttempts);

// The agent the download names (its leading blank is the header value's own).
inline constexpr std::string_view kUpdateAgent = " Mozilla/5.0 (Windows NT 6.1; WOW64; rv:23.0) Gecko/20100101 Firefox/23.0";

} // namespace core
