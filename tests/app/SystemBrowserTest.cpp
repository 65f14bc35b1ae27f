// The system browser is handed http and https addresses only.

#include "playback/SystemBrowser.h"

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
    playback::setBrowserOpener({});
    EXPECT_EQ(opened, (std::vector<std::string>{"http://v.qq.com/x.html", "HTTPS://v.youku.com/v_show/id_1.html"}));
}
