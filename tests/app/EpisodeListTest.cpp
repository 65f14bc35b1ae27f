#include "MainWindowFixture.h"

#include "catalog/Catalog.h"
#include "text/Gbk.h"
#include "ui/Controls.h"
#include "core/Files.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QTest>

#include <algorithm>
#include <string_view>

namespace {

using catalog::TableId;

class EpisodeListTest : public MainWindowTest {
protected:
    void chooseSeries(int index) {
        controls().seriesChoice->setCurrentIndex(index);
        emit controls().seriesChoice->activated(index);
        ASSERT_TRUE(testsupport::waitForWorkers());
    }
    // The rows of the shown list whose number and title, joined, contain `needle` (case-sensitive).
    std::vector<int> expectedMatches(const QString &needle) const {
        std::vector<int> rows;
        const ui::EpisodeListModel *list = controls().tvList->episodes();
        for (int i = 0; i < list->rowCount(); ++i)
            if ((list->row(i)->number() + list->row(i)->title()).contains(needle, Qt::CaseSensitive))
                rows.push_back(i);
        return rows;
    }
    std::vector<int> shownResults() const {
        std::vector<int> rows;
        const ui::EpisodeListModel *results = controls().searchResults->episodes();
        for (int i = 0; i < results->rowCount(); ++i)
            rows.push_back(results->cell(i, 1).toInt() - 1);
        return rows;
    }
};

TEST_F(EpisodeListTest, ListHoldsTheChosenAudio) {
    ASSERT_EQ(listRows(), 773);
    const ui::EpisodeListModel *list = controls().tvList->episodes();
    const catalog::Catalog &t = catalog::tables();
    EXPECT_EQ(list->cell(0, 1), "1");
    EXPECT_EQ(list->cell(772, 2), t[TableId::JapaneseTitles].value(773));
    EXPECT_EQ(list->cell(772, 3), t[TableId::JapaneseSohuIds].value(773));
    for (int column = 4; column <= 7; ++column)
        EXPECT_EQ(list->cell(5, column), "");

    chooseAudio(1);
    ASSERT_EQ(listRows(), 775);
    EXPECT_EQ(controls().episodeCount->text(), "775");
    EXPECT_TRUE(state->audio == core::Audio::Mandarin);
    const TableId mandarin[] = {TableId::MandarinTitles,    TableId::MandarinSohuIds,   TableId::MandarinLetvIds,
                                TableId::MandarinIqiyiIds,  TableId::MandarinThumbUrls, TableId::MandarinPptvIds};
    for (int row : {0, 400, 774}) {
        EXPECT_EQ(list->cell(row, 1), QString::number(row + 1));
        for (int column = 2; column <= 7; ++column)
            EXPECT_EQ(list->cell(row, column), t[mandarin[column - 2]].value(row + 1)) << row << " " << column;
    }

    // Choosing the same audio again changes nothing: no refill, the selection stays.
    controls().tvList->selectRow(10);
    chooseAudio(1);
    EXPECT_EQ(controls().tvList->currentRow(), 10);

    chooseAudio(0);
    EXPECT_EQ(listRows(), 773);
    EXPECT_EQ(controls().episodeCount->text(), "773");
}

TEST_F(EpisodeListTest, JapaneseListAsLongAsTheMandarinOneStillSwitches) {
    ASSERT_TRUE(core::writeFile(documents.file("岚影迷_最新集数.txt"), "774|a|12345678\r\n775|b|12345679\r\n"));
    start();
    ASSERT_EQ(listRows(), 775);
    chooseAudio(1);
    EXPECT_EQ(controls().tvList->episodes()->cell(0, 2), catalog::tables()[TableId::MandarinTitles].value(1));
    chooseAudio(0);
    EXPECT_EQ(controls().tvList->episodes()->cell(774, 2), "b");
}

TEST_F(EpisodeListTest, SearchMatchesNumberAndTitleJoined) {
    search("12");
    EXPECT_FALSE(controls().searchResults->isHidden());
    EXPECT_FALSE(controls().clearCross->isHidden());
    const std::vector<int> expected = expectedMatches("12");
    EXPECT_EQ(shownResults(), expected);
    EXPECT_EQ(controls().resultCount->text(), QString("搜索到 %1 个结果").arg(expected.size()));
    EXPECT_FALSE(controls().resultCount->isHidden());
    // 12, 112, 120..129, 212, ..., 712 contain "12" through their number alone.
    EXPECT_GE(expected.size(), 18u);
    EXPECT_EQ(ui::textColor(controls().searchField), 0xFF8800u);
}

// A letter finds the rows that hold it as typed, and those that hold it in the other case.
TEST_F(EpisodeListTest, SearchFindsAsciiLettersInEitherCase) {
    // Find an upper-case ASCII letter that occurs in some title.
    QChar letter;
    const ui::EpisodeListModel *list = controls().tvList->episodes();
    for (int i = 0; i < list->rowCount() && letter.isNull(); ++i)
        for (QChar ch : list->row(i)->title())
            if (ch >= 'A' && ch <= 'Z') {
                letter = ch;
                break;
            }
    ASSERT_FALSE(letter.isNull()) << "no title with an ASCII capital";
    search(letter);
    const std::vector<int> upper = shownResults();
    const std::vector<int> asTyped = expectedMatches(letter);
    ASSERT_FALSE(asTyped.empty());
    EXPECT_TRUE(std::includes(upper.begin(), upper.end(), asTyped.begin(), asTyped.end()));
    search(letter.toLower());
    EXPECT_EQ(shownResults(), upper);
}

// The search text never passes through GBK: a character GBK lacks is searched as it is, finds the
// title that holds it, and never stands for the "?" that GBK would have put in its place.
TEST_F(EpisodeListTest, SearchForACharacterGbkLacksFindsOnlyTheTitlesHoldingIt) {
    ui::EpisodeListModel *list = controls().tvList->episodes();
    const int hangul = list->insertRow({QString::number(list->rowCount() + 1), QStringLiteral("特别篇 한국에서"), "s", {}, {}, {}, {}});
    const int question = list->insertRow({QString::number(list->rowCount() + 1), QStringLiteral("谁是凶手?"), "s", {}, {}, {}, {}});
    search(QStringLiteral("한"));
    EXPECT_EQ(shownResults(), std::vector<int>{hangul});
    EXPECT_EQ(controls().resultCount->text(), "搜索到 1 个结果");
    search(QStringLiteral("😀"));
    EXPECT_TRUE(controls().searchResults->isHidden());
    EXPECT_FALSE(controls().noResultPicture->isHidden());
    search("?");
    const std::vector<int> questionMarks = shownResults();
    EXPECT_EQ(questionMarks, expectedMatches("?"));
    EXPECT_NE(std::find(questionMarks.begin(), questionMarks.end(), question), questionMarks.end());
    EXPECT_EQ(std::find(questionMarks.begin(), questionMarks.end(), hangul), questionMarks.end());
}

TEST_F(EpisodeListTest, NoResultShowsThePicture) {
    search("没有这样的集");
    EXPECT_TRUE(controls().searchResults->isHidden());
    EXPECT_FALSE(controls().noResultPicture->isHidden());
    EXPECT_EQ(controls().resultCount->text(), "搜索到 0 个结果");
    EXPECT_FALSE(controls().resultCount->isHidden());
}

TEST_F(EpisodeListTest, TypingThePlaceholderKeepsThePreviousResults) {
    // "查" filters; the keystroke that makes it "查找" starts nothing.
    search("查找");
    EXPECT_EQ(controls().searchField->text(), "查找");
    EXPECT_EQ(shownResults(), expectedMatches("查"));
    EXPECT_EQ(controls().resultCount->text(), QString("搜索到 %1 个结果").arg(expectedMatches("查").size()));
}

TEST_F(EpisodeListTest, CrossAndFocusReturnToNormalMode) {
    search("3");
    ASSERT_FALSE(controls().searchResults->isHidden());
    const QPointF centre(6, 6);
    QMouseEvent press(QEvent::MouseButtonPress, centre, controls().clearCross->mapToGlobal(centre),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(controls().clearCross, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, controls().clearCross->mapToGlobal(centre),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(controls().clearCross, &release);
    ASSERT_TRUE(testsupport::waitForWorkers());
    EXPECT_TRUE(controls().searchResults->isHidden());
    EXPECT_TRUE(controls().resultCount->isHidden());
    EXPECT_TRUE(controls().clearCross->isHidden());
    EXPECT_EQ(controls().searchField->text(), "");
    // Leaving the empty field shows the placeholder again, in grey.
    controls().magnifier->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(controls().searchField->text(), "查找");
    EXPECT_EQ(ui::textColor(controls().searchField), 0xC0C0C0u);
}

TEST_F(EpisodeListTest, QuickKeystrokesEndWithTheLastTextsResults) {
    controls().searchField->setFocus();
    QCoreApplication::processEvents();
    testsupport::typeText(controls().searchField, "1234");
    controls().searchField->backspace();
    controls().searchField->backspace();
    ASSERT_TRUE(testsupport::waitForWorkers());
    EXPECT_EQ(controls().searchField->text(), "12");
    EXPECT_EQ(shownResults(), expectedMatches("12"));
}

TEST_F(EpisodeListTest, MoviePageAndBack) {
    chooseAudio(1);
    search("5");
    chooseSeries(1);
    EXPECT_EQ(controls().pages->currentIndex(), 1);
    EXPECT_FALSE(controls().searchField->isEnabled());
    EXPECT_EQ(controls().episodeCount->text(), "18");
    EXPECT_EQ(controls().searchField->text(), "查找");
    EXPECT_TRUE(state->series == core::Series::Movies);

    // The audio chosen while the movies are shown decides the list on return.
    controls().audioChoice->setCurrentIndex(0);
    emit controls().audioChoice->activated(0);
    chooseSeries(0);
    EXPECT_EQ(controls().pages->currentIndex(), 0);
    EXPECT_TRUE(controls().searchField->isEnabled());
    EXPECT_TRUE(controls().searchResults->isHidden());
    EXPECT_EQ(listRows(), 773);
    EXPECT_EQ(controls().episodeCount->text(), "773");
    EXPECT_TRUE(state->audio == core::Audio::Japanese);
    EXPECT_TRUE(state->series == core::Series::Tv);
}

TEST_F(EpisodeListTest, ClosingEitherChoiceListGivesTheFocusToThePreviewTime) {
    for (ui::ComboBox *choice : {controls().seriesChoice, controls().audioChoice}) {
        controls().searchField->setFocus();
        ASSERT_EQ(window->focusWidget(), controls().searchField);
        choice->showPopup();
        choice->hidePopup();
        EXPECT_EQ(window->focusWidget(), controls().previewTime) << choice->objectName().toStdString();
        // Its text changes at every move over the preview bar: holding the focus must not make it
        // lay that text out as a text document at each paint.
        const QList<QObject *> parts = controls().previewTime->children();
        EXPECT_TRUE(std::none_of(parts.begin(), parts.end(), [](const QObject *part) {
            return std::string_view(part->metaObject()->className()) == "QWidgetTextControl";
        }));
    }
}

TEST_F(EpisodeListTest, ClosingWithTheFocusInTheSearchFieldWritesNothingToIt) {
    window->activateWindow();
    controls().searchField->setFocus();
    testsupport::typeText(controls().searchField, QStringLiteral("12"));
    ASSERT_TRUE(testsupport::waitForWorkers());
    // The field loses its focus while it is destroyed: nothing may be written to it then (the
    // sanitizer builds catch a write to a half-destroyed field).
    window.reset();
    SUCCEED();
}

} // namespace

namespace {

TEST_F(EpisodeListTest, KeyboardChoosesRowsAndDrivesTheSearch) {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    controls().tvList->setFocus();
    // The arrow keys choose rows as clicks do; Page Down and Page Up move by a page.
    const auto chosenRowIs = [&](int row) {
        return controls().tvList->currentRow() == row &&
               state->chosen.number == controls().tvList->episodes()->cell(row, 1).toInt();
    };
    QTest::keyClick(controls().tvList, Qt::Key_Down);
    EXPECT_TRUE(chosenRowIs(0));
    QTest::keyClick(controls().tvList, Qt::Key_Down);
    EXPECT_TRUE(chosenRowIs(1));
    QTest::keyClick(controls().tvList, Qt::Key_PageDown);
    EXPECT_GT(controls().tvList->currentRow(), 10);
    EXPECT_TRUE(chosenRowIs(controls().tvList->currentRow()));
    QTest::keyClick(controls().tvList, Qt::Key_Up);
    EXPECT_TRUE(chosenRowIs(controls().tvList->currentRow()));
    const int beforePageUp = controls().tvList->currentRow();
    QTest::keyClick(controls().tvList, Qt::Key_PageUp);
    EXPECT_LT(controls().tvList->currentRow(), beforePageUp);
    EXPECT_TRUE(chosenRowIs(controls().tvList->currentRow()));
    ASSERT_TRUE(testsupport::waitForWorkers());

    // Ctrl+F puts the cursor in the search field; Esc there clears the search.
    QTest::keyClick(controls().tvList, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(controls().searchField->hasFocus());
    testsupport::typeText(controls().searchField, "12");
    ASSERT_TRUE(testsupport::waitForWorkers());
    EXPECT_EQ(shownResults(), expectedMatches("12"));
    EXPECT_FALSE(controls().searchResults->isHidden());
    QTest::keyClick(controls().searchField, Qt::Key_Escape);
    ASSERT_TRUE(testsupport::waitForWorkers());
    EXPECT_EQ(controls().searchField->text(), "");
    EXPECT_TRUE(controls().searchResults->isHidden());

    // The movie page has no search: Ctrl+F leaves the focus where it is.
    chooseSeries(1);
    controls().seriesChoice->setFocus();
    QTest::keyClick(controls().seriesChoice, Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(controls().searchField->hasFocus());
}

} // namespace

namespace {

// The share of pixels that differ between two pictures of one size.
double differingShare(const QImage &a, const QImage &b) {
    if (a.size() != b.size())
        return 1;
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differing += a.pixel(x, y) != b.pixel(x, y);
    return static_cast<double>(differing) / (a.width() * a.height());
}

TEST_F(EpisodeListTest, RowsPaintAsTheStockDelegatePaintsThem) {
    // A title longer than its column is elided; a selected row and the focus are drawn.
    chooseAudio(1);
    controls().tvList->setFocus();
    controls().tvList->selectRow(2);
    QCoreApplication::processEvents();
    const QImage ours = controls().tvList->viewport()->grab().toImage();
    QAbstractItemDelegate *painter = controls().tvList->itemDelegate();
    QStyledItemDelegate stock;
    controls().tvList->setItemDelegate(&stock);
    const QImage theirs = controls().tvList->viewport()->grab().toImage();
    controls().tvList->setItemDelegate(painter);
    if (const char *folder = std::getenv("LYM_LIST_SHOTS")) {
        ours.save(QString::fromUtf8(folder) + "/ours.png");
        theirs.save(QString::fromUtf8(folder) + "/stock.png");
    }
    EXPECT_LT(differingShare(ours, theirs), 0.01);
}

// On the movie page the search field is disabled but still lies on the white rounded frame: it
// does not show as a grey box inside it.
TEST_F(EpisodeListTest, DisabledSearchFieldKeepsTheFramesWhite) {
    chooseSeries(1);
    ASSERT_FALSE(controls().searchField->isEnabled());
    const QImage frame = controls().searchBox->grab().toImage();
    const QPoint insideField = controls().searchField->geometry().topLeft() + QPoint(100, 4);
    EXPECT_EQ(frame.pixelColor(insideField), QColor(Qt::white));
}

} // namespace
