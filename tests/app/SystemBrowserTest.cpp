// The system browser is handed http and https addresses only.

#include "playback/SystemBrowser.h"
#include "text/Gbk.h"
#include "ui/MessageBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(SystemBrowser, OpensOnlyWebAddresses) {
    std::vector<std::string> opened;
    playback::setBrowserOpener([&](const std::string &address) { opened.push_back(address); });
    for (const char *address : {"http://v.qq.com/x.html", "HTTPS://v.youku.com/v_show/id_1.html"})
        EXPECT_TRUE(playback::openInSystemBrowser(address)) << address;
    for (const char *address : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.com/", "http://", "",
                                "C:\\Windows\\notepad.exe", "/bin/sh"})
        EXPECT_FALSE(playback::openInSystemBrowser(address)) << address;
    // The recorder captures the local vector by reference, so it is removed before the test ends
    // and the vector goes away.
    playback::setBrowserOpener({});
    EXPECT_EQ(opened, (std::vector<std::string>{"http://v.qq.com/x.html", "HTTPS://v.youku.com/v_show/id_1.html"}));
}

TEST(SystemBrowser, AnAddressThatCannotBeOpenedIsShownToTheUser) {
    std::vector<std::string> shown;
    // The hook records caption, style and text joined by "|" and answers OK, so no real box waits
    // for a click.
    ui::setMessageBoxHook([&](const QString &text, int style, const QString &caption) {
        shown.push_back(caption.toStdString() + "|" + std::to_string(style) + "|" + text.toStdString());
        return int(ui::AnswerOk);
    });
    EXPECT_FALSE(playback::openPageForUser("ftp://v.youku.com/v_show/id_1.html"));
    ui::setMessageBoxHook({});
    // Stops before shown[0] is read when no box was shown.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("错误：|48|"), std::string::npos) << shown[0];
    EXPECT_NE(shown[0].find("ftp://v.youku.com/v_show/id_1.html"), std::string::npos) << shown[0];
}
