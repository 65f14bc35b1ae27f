// The self-update's texts: sizes, speeds, remaining times, the progress line, the probe's
// threshold, the pause between attempts, the restart and update scripts, the update key and the
// signed manifest.

#include "core/Files.h"
#include "core/Scripts.h"
#include "core/Signature.h"
#include "core/Update.h"
#include "text/Gbk.h"
#include "text/Text.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using text::gbk;

// formatSize divides by 1024 per unit and shows at most two decimals, dropping trailing zeros:
// 1536 is 1.5 KB and 2500000 / 1048576 = 2.384 is 2.38 MB. 1048575 stays in KB but rounds up to
// "1024 KB". Negative counts are shown in bytes as they are.
TEST(Update, SizesSpeedsAndRemainingTimes) {
    struct Case {
        std::int64_t n;
        const char *text;
    };
    for (const Case &c : {Case{-5, "-5 B"}, Case{0, "0 B"}, Case{1023, "1023 B"}, Case{1024, "1 KB"},
                          Case{1536, "1.5 KB"}, Case{1048575, "1024 KB"}, Case{1048576, "1 MB"},
                          Case{2500000, "2.38 MB"}, Case{1073741824, "1 GB"}, Case{5368709120, "5 GB"}})
        EXPECT_EQ(core::formatSize(c.n), c.text) << c.n;
    // formatSpeed shows "<1KB/s" below 1000 bytes, and the same for negatives. Each unit starts at
    // 1000 of the one below, counted in 1024s: 1000 B is 0.977 K, shown "1K/s"; 1024000 B is 1000
    // K, shown "1M/s". K is whole, while M and G keep one decimal: 1536000 B is 1.46 M, shown
    // "1.5M/s".
    for (const Case &c : {Case{-1, "<1KB/s"}, Case{500, "<1KB/s"}, Case{999, "<1KB/s"}, Case{1000, "1K/s"},
                          Case{1023999, "1000K/s"}, Case{1024000, "1M/s"}, Case{1536000, "1.5M/s"},
                          Case{1048576000, "1G/s"}, Case{1288490189, "1.2G/s"}})
        EXPECT_EQ(core::formatSpeed(c.n), c.text) << c.n;
    // Remaining seconds become hours, minutes and seconds, each padded to two digits. Hours have
    // no cap: 360000 s gives "100:00:00", and 3725 s is 1 h 2 min 5 s.
    for (const Case &c : {Case{0, "00:00:00"}, Case{5, "00:00:05"}, Case{59, "00:00:59"}, Case{60, "00:01:00"},
                          Case{75, "00:01:15"}, Case{3600, "01:00:00"}, Case{3725, "01:02:05"},
                          Case{360000, "100:00:00"}})
        EXPECT_EQ(core::formatRemaining(c.n), c.text) << c.n;
}

TEST(Update, ProgressLine) {
    // 1,250,000 of 2,500,000 bytes in 2.5 s: 500,000 bytes a second, 2 s to go.
    const core::ProgressView half = core::progressView(1250000, 2500, 2500000, u"2.38 MB");
    // The line is done size "/" the given total text, 12 spaces, speed, 22 spaces and remaining
    // time. 500000 B/s is 488K/s, and the 2.5 s left shows as 00:00:02.
    EXPECT_EQ(half.line.toStdString(), "1.19 MB/2.38 MB" + std::string(12, ' ') + "488K/s" + std::string(22, ' ') + "00:00:02");
    // The bar is the whole percent, 50; the text drops ".0".
    EXPECT_EQ(half.barPosition, 50);
    EXPECT_EQ(half.percentText, "50%");

    // The total text is passed in, not recomputed, which is why "x" works below.
    const core::ProgressView third = core::progressView(1000, 1000, 3000, u"2.93 KB");
    // 1000 of 3000 is 33.33%: the bar takes 33 and the text keeps one decimal.
    EXPECT_EQ(third.barPosition, 33);
    EXPECT_EQ(third.percentText, "33.3%");
    // 2995 of 3000 is 99.83%: the bar rounds up to 100 while the text stays 99.8%, so a full bar
    // does not mean done.
    EXPECT_EQ(core::progressView(2995, 1000, 3000, u"x").barPosition, 100);
    EXPECT_EQ(core::progressView(2995, 1000, 3000, u"x").percentText, "99.8%");
    // No time and no speed yet: the remaining time is unknown, not a division by zero.
    EXPECT_EQ(core::progressView(10, 0, 3000, u"x").line.toStdString(),
              "10 B/x" + std::string(12, ' ') + "<1KB/s" + std::string(22, ' ') + "--:--:--");
}

TEST(Update, ProbeThresholdDescriptionAndRetryPause) {
    // Only a decimal number of at least 1000 passes the probe; 999, 0 and non-digits are refused.
    EXPECT_FALSE(core::probedSizeAccepted("999"));
    EXPECT_TRUE(core::probedSizeAccepted("1000"));
    EXPECT_FALSE(core::probedSizeAccepted("0"));
    EXPECT_FALSE(core::probedSizeAccepted("abc"));
    EXPECT_EQ(core::probedSize("2500000"), 2500000);

    // Items split on the full-width semicolon are joined with CRLF; text without one comes back
    // unchanged.
    EXPECT_EQ(core::descriptionLines(u"一；二；三"), QStringLiteral("一\r\n二\r\n三"));
    EXPECT_EQ(core::descriptionLines(u"只有一项"), QStringLiteral("只有一项"));

    // The pause for failure k is 1000 ms times 2^(k-1), capped at 30000: the sixth would be 32000,
    // so it is held at 30000.
    std::vector<int> pauses;
    for (int failed = 1; failed <= 8; ++failed)
        pauses.push_back(core::retryPauseMs(failed));
    EXPECT_EQ(pauses, (std::vector<int>{1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}));
    // Even a huge failure count stays at the cap.
    EXPECT_EQ(core::retryPauseMs(1000), 30000);
}

TEST(Scripts, WindowsBatchTexts) {
    // The restart script waits with ping -n, starts the program with an empty window title, then
    // deletes itself.
    EXPECT_EQ(core::restartBatchText(u"LANYIN~1.EXE", 2),
              "@echo off \r\n@ping 127.0.0.1 -n 2 >nul\r\nstart \"\" \"LANYIN~1.EXE\"\r\ndel Restart.bat");
    // The expected script is compared as bytes, so the fixed temporary and backup names are spelt
    // in GBK.
    const std::string downloaded = gbk("岚影迷.exe.tmp");
    const std::string kept = gbk("岚影迷.exe.old");
    // The order matters. The running program is killed and the old one backed up, then
    // update.pending is created and the download moved in. Any failure before the start jumps to
    // :old, which drops the marker and download and starts what is there. After the start the
    // script polls up to 30 rounds for the marker to vanish; if it stays, the new program is
    // killed and the backup restored. Only the :started path deletes the backup.
    EXPECT_EQ(core::updateBatchText(u"a.exe"), "@echo off\r\n"
                                              "Taskkill /f /im a.exe\r\n"
                                              "ping 127.0.0.1 -n 2 >nul\r\n"
                                              "copy /y a.exe " + kept + " >nul || goto old\r\n"
                                              "type nul > update.pending || goto old\r\n"
                                              "move /y " + downloaded + " a.exe >nul || goto old\r\n"
                                              "start a.exe\r\n"
                                              "set n=0\r\n"
                                              ":wait\r\n"
                                              "if not exist update.pending goto started\r\n"
                                              "ping 127.0.0.1 -n 2 >nul\r\n"
                                              "set /a n+=1\r\n"
                                              "if %n% lss 30 goto wait\r\n"
                                              "Taskkill /f /im a.exe\r\n"
                                              "del update.pending\r\n"
                                              "move /y " + kept + " a.exe >nul || goto end\r\n"
                                              "start a.exe\r\n"
                                              "goto end\r\n"
                                              ":old\r\n"
                                              "del update.pending " + downloaded + " 2>nul\r\n"
                                              "start a.exe\r\n"
                                              ":started\r\n"
                                              "del " + kept + " 2>nul\r\n"
                                              ":end\r\n"
                                              "Del %0\r\nExit");
    // A name the interpreter would split or read commands in is quoted everywhere; "start" then
    // gets an empty window title so the name is not taken for one.
    const std::string quoted = core::updateBatchText(u"my app&x.exe");
    // The expected text is the plain script with the start lines and every other mention of the
    // name rewritten to the quoted form.
    EXPECT_EQ(quoted, text::replaceMany(core::updateBatchText(u"a.exe"), {{"start a.exe", "start \"\" \"my app&x.exe\""},
                                                                         {"a.exe", "\"my app&x.exe\""}},
                                        -1, 0, true));
    // Names no quoting can make safe give no script.
    // A name GBK cannot spell would name another file ("?" in its place).
    for (const char *name : {"a\".exe", "%PATH%.exe", "a\r\nb.exe", "", "한.exe"}) {
        EXPECT_EQ(core::updateBatchText(QString::fromUtf8(name)), "") << name;
        EXPECT_EQ(core::restartBatchText(QString::fromUtf8(name), 2), "") << name;
    }
}

TEST(Scripts, ShellTexts) {
    // The restart shell script sleeps one second less than the count given (2 gives 1, 5 gives 4).
    // It runs the program in the background with its streams on /dev/null, then removes itself.
    EXPECT_EQ(core::restartShellText(u"岚影迷", 2), "#!/bin/sh\nsleep 1\n./岚影迷 </dev/null >/dev/null 2>&1 &\nrm -f ./Restart.sh\n");
    EXPECT_EQ(core::restartShellText(u"a", 5).substr(0, 18), "#!/bin/sh\nsleep 4\n");
    // The update names the program only as one quoted word, and never removes it: each
    // replacement is a rename over it.
    const std::string update = core::updateShellText(u"it's a b", 4242);
    // The old process is killed with signal 9. Its exit is then polled with kill -0 at most 50
    // times, 0.1 s apart.
    const std::string start = "#!/bin/sh\n"
                              "kill -9 4242 2>/dev/null\n"
                              "i=0\n"
                              "while kill -0 4242 2>/dev/null && [ $i -lt 50 ]; do sleep 0.1; i=$((i+1)); done\n";
    EXPECT_EQ(update.substr(0, start.size()), start);
    // Once the quoted word is replaced, "s a b" is gone: the name never appears unquoted. Its
    // apostrophe is written as '\''.
    EXPECT_EQ(text::replaceMany(update, {{"'./it'\\''s a b'", "PROGRAM"}}, -1, 0, true).find("s a b"), std::string::npos);
    // The download and, on the way back, the backup are each renamed over the program.
    EXPECT_NE(update.find("mv -f ./岚影迷.exe.tmp './it'\\''s a b'; then\n"), std::string::npos);
    EXPECT_NE(update.find("mv -f ./岚影迷.exe.old './it'\\''s a b'; then\n"), std::string::npos);
    EXPECT_EQ(update.find("rm -f './it"), std::string::npos);
    const std::string end = "fi\nrm -f ./update.sh\nexit 0\n";
    // Every run ends by removing the script and exiting 0.
    EXPECT_EQ(update.substr(update.size() - end.size()), end);
    // A line break in the name, or a process id of 0, gives no script.
    EXPECT_EQ(core::updateShellText(u"a\nb", 1), "");
    EXPECT_EQ(core::updateShellText(u"a", 0), "");
    // A name with "$(" is single-quoted, so the shell runs no command substitution.
    EXPECT_NE(core::restartShellText(u"$(reboot)", 2).find("\n'./$(reboot)' </dev/null"), std::string::npos);
}

} // namespace

namespace {

// A key trusted for one test, the built-in one again afterwards.
struct TrustedKey {
    // The override lasts for the object's lifetime; the destructor passes an empty string to
    // restore the built-in key.
    explicit TrustedKey(std::string hex) { core::testing::setUpdatePublicKey(std::move(hex)); }
    ~TrustedKey() { core::testing::setUpdatePublicKey({}); }
};

TEST(UpdateKey, KeysUnderWhichSignaturesCanBeForgedAreNeverTrusted) {
    const char *const refused[] = {
        // The points of small order in their canonical encodings: the identity, order 2, the two
        // of order 4, the four of order 8.
        "0100000000000000000000000000000000000000000000000000000000000000",
        "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
        "0000000000000000000000000000000000000000000000000000000000000000",
        "0000000000000000000000000000000000000000000000000000000000000080",
        "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a",
        "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac03fa",
        "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05",
        "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc85",
        // Their non-canonical encodings: the identity and order 2 with the sign bit set, y = 0 as
        // p and y = 1 as p + 1 with either sign.
        "0100000000000000000000000000000000000000000000000000000000000080",
        "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
        "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
        "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
        "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
        "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
        // Upper-case digits say the same; every other encoding of y >= p is refused as well.
        "ECFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF7F",
        "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
        // Not a key at all.
        "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f70751",
        "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511x",
    };
    for (const char *hex : refused) {
        // The key lives in the loop body, so each case's override ends before the next starts.
        const TrustedKey key(hex);
        // A refused key makes updatePublicKey answer empty rather than the refused bytes.
        EXPECT_EQ(core::updatePublicKey(), "") << hex;
    }
    // An ordinary key, and the same with its sign bit flipped (another point, of full order).
    for (const char *hex : {"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a",
                            "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707519a",
                            "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7e"}) {
        const TrustedKey key(hex);
        // An accepted key comes back as the raw bytes of its hex.
        EXPECT_EQ(core::updatePublicKey(), core::bytesFromHex(hex)) << hex;
    }
}

TEST(UpdateManifest, OnlyTheExactFormIsRead) {
    const std::string hash(64, 'a');
    const std::string signature(128, 'b');
    // The exact form is a header line, then version, size, 64 lowercase hex of sha256 and 128 hex
    // of ed25519. Each line ends in a bare LF.
    const std::string good = "lanyingmi-update-manifest 1\nversion 1.3\nsize 2500000\nsha256 " + hash +
                             "\ned25519 " + signature + "\n";
    const auto manifest = core::parseUpdateManifest(good);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->version, "1.3");
    EXPECT_EQ(manifest->size, 2500000);
    EXPECT_EQ(manifest->sha256, hash);
    // The signed text is everything before the ed25519 line, and manifestSignedText rebuilds the
    // same bytes from the three fields.
    EXPECT_EQ(manifest->signedText, core::manifestSignedText("1.3", 2500000, hash));
    EXPECT_EQ(manifest->signedText, good.substr(0, good.find("ed25519")));
    EXPECT_EQ(manifest->signature, core::bytesFromHex(signature));

    const std::pair<std::string, std::string> broken[] = {
        {"manifest 1", "manifest 2"},
        {"\n", "\r\n"},
        {"version 1.3", "version 1.3 "},
        {"version 1.3", "version  1.3"},
        {"version 1.3", "version "},
        {"version 1.3", "version " + std::string(33, '1')},
        {"version 1.3", "version 1.3\xe7\x89\x88"},
        {"size 2500000", "size 02500000"},
        {"size 2500000", "size -2500000"},
        {"size 2500000", "size 2500000000000000000"},
        {"size 2500000\nsha256", "sha256"},
        {"version 1.3\nsize 2500000", "size 2500000\nversion 1.3"},
        {"sha256 aaaa", "sha256 AAAA"},
        {"sha256 aaaa", "sha256 aaa"},
        {"bbbb\n", "bbbbbb\n"},
        {"bbbb\n", "bbbb\nversion 1.4\n"},
        {"bbbb\n", "bbbb"},
    };
    for (const auto &[from, to] : broken) {
        const std::string text = text::replaceMany(good, {{from, to}}, 1, 0, true);
        // Without this check, a `from` missing from the good text would leave it valid and the
        // case would test nothing.
        ASSERT_NE(text, good) << from;
        EXPECT_FALSE(core::parseUpdateManifest(text)) << text;
    }
}

} // namespace

namespace {

// Runs a program to its end and answers what it wrote to standard output; fails the test when
// it does not succeed.
std::string run(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    // These are EXPECTs, not ASSERTs, so a timeout after 60 s or a failing exit still returns
    // whatever was written.
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput().toStdString();
}

TEST(UpdateManifest, TheReleaseToolSignsWhatTheProgramAccepts) {
    // A maker's key of its own and a release file, signed as the README tells a release to.
    QTemporaryDir dir;
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    const QString file = dir.filePath(QStringLiteral("lanyingmi-1.3.exe"));
    // openssl writes a fresh Ed25519 private key in PEM form, so the test needs no stored secret.
    run(QStringLiteral("openssl"), {"genpkey", "-algorithm", "ed25519", "-out", key});
    const std::string bytes = "MZ" + std::string(5000, '\x90');
    ASSERT_TRUE(core::writeFile(file, bytes));
    const QString tool = QStringLiteral(LYM_SIGN_UPDATE_TOOL);
    const std::string manifest = run(tool, {key, "1.3", file});
    const std::string publicKey = run(tool, {"--public-key", key});
    // The public key is 64 hex digits and a newline; the newline is cut off before it is trusted.
    ASSERT_EQ(publicKey.size(), 65u) << publicKey;
    const TrustedKey trusted(publicKey.substr(0, 64));

    struct Case {
        const char *name;
        std::string manifest;
        const char16_t *offered;
        const char16_t *installed;
        core::UpdateCheck outcome;
    };
    // Changing the version while keeping the signature means only the signature check can catch
    // it.
    const std::string forged = text::replaceMany(manifest, {{"version 1.3", "version 1.4"}}, 1, 0, true);
    // The offered version must equal the manifest's and be newer than the installed one. The
    // forged case is offered as 1.4, so the versions agree and the verdict falls to BadSignature.
    const Case cases[] = {
        {"as published", manifest, u"1.3", u"1.2", core::UpdateCheck::Accepted},
        {"offered as another version", manifest, u"1.4", u"1.2", core::UpdateCheck::NotOfferedVersion},
        {"offered as the same version again", manifest, u"1.3", u"1.3", core::UpdateCheck::NotNewer},
        {"offered to a newer program", manifest, u"1.3", u"1.5", core::UpdateCheck::NotNewer},
        {"its version changed", forged, u"1.4", u"1.2", core::UpdateCheck::BadSignature},
        {"nothing at its address", "<html>404</html>", u"1.3", u"1.2", core::UpdateCheck::NoManifest},
    };
    for (const Case &c : cases)
        EXPECT_EQ(core::checkUpdateFile(file, c.manifest, c.offered, c.installed), c.outcome) << c.name;

    // Another file in its place: one byte more, or one byte changed.
    ASSERT_TRUE(core::writeFile(file, bytes + "\x90"));
    // Here the size differs from the manifest's 5002 bytes.
    EXPECT_EQ(core::checkUpdateFile(file, manifest, u"1.3", u"1.2"), core::UpdateCheck::WrongFile);
    ASSERT_TRUE(core::writeFile(file, "MZ" + std::string(4999, '\x90') + "\x91"));
    // Same size with one byte changed, so only the sha256 tells.
    EXPECT_EQ(core::checkUpdateFile(file, manifest, u"1.3", u"1.2"), core::UpdateCheck::WrongFile);
    // A file that cannot be read also counts as WrongFile.
    EXPECT_EQ(core::checkUpdateFile(file + QStringLiteral(".missing"), manifest, u"1.3", u"1.2"),
              core::UpdateCheck::WrongFile);
}

} // namespace
