// The self-update's texts: sizes, speeds, remaining times, the progress line, the probe's
// threshold, the pause between attempts, and the restart and update scripts.

#include "core/Scripts.h"
#include "core/Update.h"
#include "text/Gbk.h"

#include <gtest/gtest.h>

namespace {

using text::gbk;

TEST(Update, SizesSpeedsAndRemainingTimes) {
    struct Case {
        std::int64_t n;
        const char *text;
    };
    for (const Case &c : {Case{-5, "-5 B"}, Case{0, "0 B"}, Case{1023, "1023 B"}, Case{1024, "1 KB"},
                          Case{1536, "1.5 KB"}, Case{1048575, "1024 KB"}, Case{1048576, "1 MB"},
                          Case{2500000, "2.38 MB"}, Case{1073741824, "1 GB"}, Case{5368709120, "5 GB"}})
        EXPECT_EQ(core::formatSize(c.n), c.text) << c.n;
    for (const Case &c : {Case{-1, "<1KB/s"}, Case{500, "<1KB/s"}, Case{999, "<1KB/s"}, Case{1000, "1K/s"},
                          Case{1023999, "1000K/s"}, Case{1024000, "1M/s"}, Case{1536000, "1.5M/s"},
                          Case{1048576000, "1G/s"}, Case{1288490189, "1.2G/s"}})
        EXPECT_EQ(core::formatSpeed(c.n), c.text) << c.n;
    for (const Case &c : {Case{0, "00:00:00"}, Case{5, "00:00:05"}, Case{59, "00:00:59"}, Case{60, "00:01:00"},
                          Case{75, "00:01:15"}, Case{3600, "01:00:00"}, Case{3725, "01:02:05"},
                          Case{360000, "100:00:00"}})
        EXPECT_EQ(core::formatRemaining(c.n), c.text) << c.n;
}

TEST(Update, ProgressLine) {
    // 1,250,000 of 2,500,000 bytes in 2.5 s: 500,000 bytes a second, 2 s to go.
    const core::ProgressView half = core::progressView(1250000, 2500, 2500000, "2.38 MB");
    EXPECT_EQ(half.line, "1.19 MB/2.38 MB" + std::string(12, ' ') + "488K/s" + std::string(22, ' ') + "00:00:02");
    EXPECT_EQ(half.barPosition, 50);
    EXPECT_EQ(half.percentText, "50%");

    const core::ProgressView third = core::progressView(1000, 1000, 3000, "2.93 KB");
    EXPECT_EQ(third.barPosition, 33);
    EXPECT_EQ(third.percentText, "33.3%");
    EXPECT_EQ(core::progressView(2995, 1000, 3000, "x").barPosition, 100);
    EXPECT_EQ(core::progressView(2995, 1000, 3000, "x").percentText, "99.8%");
    // No time and no speed yet: the remaining time is unknown, not a division by zero.
    EXPECT_EQ(core::progressView(10, 0, 3000, "x").line,
              "10 B/x" + std::string(12, ' ') + "<1KB/s" + std::string(22, ' ') + "--:--:--");
}

TEST(Update, ProbeThresholdDescriptionAndRetryPause) {
    EXPECT_FALSE(core::probedSizeAccepted("999"));
    EXPECT_TRUE(core::probedSizeAccepted("1000"));
    EXPECT_FALSE(core::probedSizeAccepted("0"));
    EXPECT_FALSE(core::probedSizeAccepted("abc"));
    EXPECT_EQ(core::probedSize("2500000"), 2500000);

    EXPECT_EQ(core::descriptionLines(gbk("一；二；三")), gbk("一\r\n二\r\n三"));
    EXPECT_EQ(core::descriptionLines(gbk("只有一项")), gbk("只有一项"));

    std::vector<int> pauses;
    for (int failed = 1; failed <= 8; ++failed)
        pauses.push_back(core::retryPauseMs(failed));
    EXPECT_EQ(pauses, (std::vector<int>{1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}));
    EXPECT_EQ(core::retryPauseMs(1000), 30000);
}

TEST(Scripts, WindowsBatchTexts) {
    EXPECT_EQ(core::restartBatchText("LANYIN~1.EXE", 2),
              "@echo off \r\n@ping 127.0.0.1 -n 2 >nul\r\nstart \"\" \"LANYIN~1.EXE\"\r\ndel Restart.bat");
    EXPECT_EQ(core::updateBatchText("a.exe"), "@echo off\r\nTaskkill /f /im a.exe\r\nDel a.exe\r\nren " +
                                                  gbk("岚影迷.exe.tmp") + " a.exe\r\nstart a.exe\r\nDel %0\r\nExit");
    // A name the interpreter would split or read commands in is quoted; "start" then gets an
    // empty window title so the name is not taken for one.
    EXPECT_EQ(core::updateBatchText("my app&x.exe"),
              "@echo off\r\nTaskkill /f /im \"my app&x.exe\"\r\nDel \"my app&x.exe\"\r\nren " + gbk("岚影迷.exe.tmp") +
                  " \"my app&x.exe\"\r\nstart \"\" \"my app&x.exe\"\r\nDel %0\r\nExit");
    // Names no quoting can make safe give no script.
    for (const char *name : {"a\".exe", "%PATH%.exe", "a\r\nb.exe", ""}) {
        EXPECT_EQ(core::updateBatchText(name), "") << name;
        EXPECT_EQ(core::restartBatchText(name, 2), "") << name;
    }
}

TEST(Scripts, ShellTexts) {
    EXPECT_EQ(core::restartShellText("岚影迷", 2), "#!/bin/sh\nsleep 1\n./岚影迷 </dev/null >/dev/null 2>&1 &\nrm -f ./Restart.sh\n");
    EXPECT_EQ(core::restartShellText("a", 5).substr(0, 18), "#!/bin/sh\nsleep 4\n");
    const std::string update = core::updateShellText("it's a b", 4242);
    EXPECT_EQ(update, "#!/bin/sh\n"
                      "kill -9 4242 2>/dev/null\n"
                      "i=0\n"
                      "while kill -0 4242 2>/dev/null && [ $i -lt 50 ]; do sleep 0.1; i=$((i+1)); done\n"
                      "rm -f './it'\\''s a b'\n"
                      "mv -f ./岚影迷.exe.tmp './it'\\''s a b'\n"
                      "'./it'\\''s a b' </dev/null >/dev/null 2>&1 &\n"
                      "rm -f ./update.sh\n"
                      "exit 0\n");
    EXPECT_EQ(core::updateShellText("a\nb", 1), "");
    EXPECT_EQ(core::updateShellText("a", 0), "");
    EXPECT_NE(core::restartShellText("$(reboot)", 2).find("\n'./$(reboot)' </dev/null"), std::string::npos);
}

} // namespace
