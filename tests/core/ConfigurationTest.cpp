/*
 * Checks the stored-version rule of the configuration file: which stored texts versionToKeep
 * keeps, how loadLocalVersion rewrites the file when it replaces the value, and that a missing
 * file, an empty path or a missing folder still give 1.2.
 */
#include "core/Configuration.h"
#include "text/Gbk.h"
#include "core/Files.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The section and its key are the same GBK text, used byte for byte in the expected file contents.
const std::string kSection = text::gbk("版本号");

TEST(Configuration, VersionRule) {
    struct Case {
        const char *stored, *kept;
    };
    // A text whose leading decimal number is above 1.2 is kept verbatim, trailing letters and
    // leading space included; anything else becomes 1.2. 1.20000001 counts as not above, 1.2000002
    // as above.
    for (const Case &c : {Case{"1.3", "1.3"}, Case{"2", "2"}, Case{"1.2000002", "1.2000002"}, Case{"1.1", "1.2"},
                          Case{"1.2", "1.2"}, Case{"1.20000001", "1.2"}, Case{"abc", "1.2"}, Case{"", "1.2"},
                          Case{"-5", "1.2"}, Case{"1.5abc", "1.5abc"}, Case{" +1.3", " +1.3"},
                          // Only a decimal number counts: these would otherwise hide every update.
                          Case{"inf", "1.2"}, Case{"INF", "1.2"}, Case{"infinity", "1.2"}, Case{"nan", "1.2"},
                          Case{"1e400", "1.2"}, Case{"0x10", "1.2"}})
        EXPECT_EQ(core::versionToKeep(QString::fromUtf8(c.stored)), c.kept) << c.stored;
}

TEST(Configuration, StoredVersionIsKeptOrRewritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    struct Case {
        std::string fileText, version, fileAfter;
    };
    const std::string header = "[" + kSection + "]\r\n" + kSection + "=";
    // The file is rewritten only when the value is replaced; a file without the section keeps its
    // content and gets the section appended after a blank line.
    const Case cases[] = {
        {header + "1.3\r\n", "1.3", header + "1.3\r\n"},
        {header + "1.1\r\n", "1.2", header + "1.2\r\n"},
        {header + text::gbk("新版") + "\r\n", "1.2", header + "1.2\r\n"},
        {header + "1.2\r\n", "1.2", header + "1.2\r\n"},
        // Other sections and keys survive the rewrite.
        {"[other]\r\nk=v\r\n", "1.2", "[other]\r\nk=v\r\n\r\n" + header + "1.2\r\n"},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(core::writeFile(path, c.fileText));
        EXPECT_EQ(core::loadLocalVersion(path).toStdString(), c.version) << c.fileText;
        EXPECT_EQ(core::readFile(path).value_or("<none>"), c.fileAfter) << c.fileText;
    }
}

TEST(Configuration, MissingFileIsCreatedAndNoFolderWritesNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    // A missing file is created with the section and 1.2 in CRLF form.
    EXPECT_EQ(core::loadLocalVersion(path), "1.2");
    EXPECT_EQ(core::readFile(path).value_or(""), "[" + kSection + "]\r\n" + kSection + "=1.2\r\n");
    EXPECT_EQ(core::loadLocalVersion(""), "1.2");
    EXPECT_EQ(core::loadLocalVersion(dir.filePath("missing/config.ini")), "1.2");
}

} // namespace
