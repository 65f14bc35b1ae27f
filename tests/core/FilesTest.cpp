// Whole files and the INI file: GBK keys and values, CR LF line ends, other lines kept.

#include "core/Files.h"
#include "text/Gbk.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each case runs core::iniWithValue on the before text, setting the key to "2" in the section of
// the same name, and compares the whole result. LF input comes out as CR LF and the spaces around
// "=" are dropped. A new key goes right after the section's last non-empty line. A missing section
// is appended, after a blank line only when the text is not empty.
TEST(Files, IniValueIsSetKeepingEveryOtherLine) {
    // The section and the key share this GBK-encoded name, so lookups must match multi-byte GBK
    // text, not only ASCII.
    const std::string key = text::gbk("版本号");
    struct Case {
        const char *name;
        std::string before, after;
    } cases[] = {
        {"empty file", "", "[" + key + "]\r\n" + key + "=2\r\n"},
        {"replaced in place", "[" + key + "]\r\n" + key + "=1\r\nx=y\r\n", "[" + key + "]\r\n" + key + "=2\r\nx=y\r\n"},
        {"LF line ends", "[" + key + "]\n" + key + " = 1\n", "[" + key + "]\r\n" + key + "=2\r\n"},
        {"added behind the section's last line",
         "[" + key + "]\r\na=1\r\n\r\n[other]\r\nb=2\r\n", "[" + key + "]\r\na=1\r\n" + key + "=2\r\n\r\n[other]\r\nb=2\r\n"},
        {"same key in another section untouched", "[other]\r\n" + key + "=1\r\n",
         "[other]\r\n" + key + "=1\r\n\r\n[" + key + "]\r\n" + key + "=2\r\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(core::iniWithValue(c.before, key, key, "2"), c.after) << c.name;
}

TEST(Files, IniReadAndWriteThroughTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.ini");
    // A file that does not exist yet reads as the fallback.
    EXPECT_EQ(core::iniRead(path, "s", "k", "fallback"), "fallback");
    ASSERT_TRUE(core::iniWrite(path, "s", "k", " v "));
    // Written as " v ", the value reads back as "v", with its surrounding spaces trimmed.
    EXPECT_EQ(core::iniRead(path, "s", "k"), "v");
    EXPECT_EQ(core::iniRead(path, "s", "other", "none"), "none");
    // Writing into a folder that does not exist fails; the folder is not created.
    EXPECT_FALSE(core::iniWrite(dir.filePath("missing/a.ini"), "s", "k", "v"));
}

TEST(Files, WholeFiles) {
    QTemporaryDir dir;
    const QString path = dir.filePath("岚影.txt");
    // A missing file reads as no value rather than as an empty text.
    EXPECT_FALSE(core::readFile(path));
    EXPECT_FALSE(core::writeFile("", "x"));
    // The content holds a NUL byte, so the check shows that whole files pass through as bytes and
    // not as C strings.
    ASSERT_TRUE(core::writeFile(path, std::string("a\0b", 3)));
    EXPECT_EQ(core::readFile(path), std::string("a\0b", 3));
    EXPECT_TRUE(core::fileExists(path));
    EXPECT_TRUE(core::deleteFile(path));
    EXPECT_FALSE(core::fileExists(path));
}

} // namespace
