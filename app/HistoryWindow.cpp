/*
 * Fills the non-modal "观看记录" window from PlayHistory::latest(). It keeps that list in shown_, and
 * row n of the tree is shown_[n], so activating a row replays that play through the `play`
 * callback. Each changed signal from the history rebuilds the rows. An empty history shows a
 * centred note over the list and disables the clear button. The clear button asks for confirmation
 * before calling PlayHistory::clear.
 */
#include "app/HistoryWindow.h"

#include "app/Pictures.h"
#include "catalog/Catalog.h"
#include "ui/FlatControls.h"
#include "ui/Forms.h"
#include "ui/MessageBox.h"

#include <QHeaderView>

namespace app {
namespace {

using ui::place;
using ui::plainLabel;

// The main window's colours.
const QColor kQuietText(0x4a, 0x55, 0x66);
const QColor kHeading(0xee, 0xf2, 0xf7);
const QColor kAccent(0x3d, 0x8e, 0xe0);
const QColor kEdge(0xc9, 0xd3, 0xdf);

// "清除记录": quiet until the mouse comes, as it deletes.
const ui::FlatButton::Look kClearButtonLook = {
    .normal = {kQuietText, Qt::white, kEdge},
    .hover = {Qt::white, QColor(0xe2, 0x56, 0x2b), QColor(0xe2, 0x56, 0x2b)},
    .pressed = {Qt::white, QColor(0xc0, 0x45, 0x20), QColor(0xc0, 0x45, 0x20)},
    .disabled = {QColor(0x9a, 0x9a, 0x9a), Qt::white, QColor(0xe0, 0xe0, 0xe0)},
    .radius = 4,
};

// Column indices in header order; kColumnCount (4) is the number of columns.
enum Column { Time, Version, Episode, Site, kColumnCount };

// For example, a TV play in Japanese reads "TV版 日语". Any series other than Tv reads 剧场版, and any
// audio other than Japanese reads 国语.
QString versionText(const core::Play &play) {
    return (play.series == core::Series::Tv ? QStringLiteral("TV版 ") : QStringLiteral("剧场版 ")) +
           (play.audio == core::Audio::Japanese ? QStringLiteral("日语") : QStringLiteral("国语"));
}

// A play with no site was opened in the browser.
QString siteText(const core::Play &play) { return play.site ? core::siteName(*play.site) : QStringLiteral("浏览器"); }

} // namespace

// Movies take their titles from the movie table whatever the audio. TV plays use the Japanese or
// Mandarin table, and the episode number is the key into it.
QString HistoryWindow::episodeText(const core::Play &play) {
    using catalog::TableId;
    const TableId titles = play.series == core::Series::Movies ? TableId::MovieTitles
                           : play.audio == core::Audio::Japanese ? TableId::JapaneseTitles
                                                                 : TableId::MandarinTitles;
    return core::episodeItem(play.episode, catalog::tables()[titles].value(play.episode));
}

// The history is held by reference and must outlive this window.
HistoryWindow::HistoryWindow(PlayHistory &history, std::function<void(const core::Play &)> play, QWidget *parent)
    : QWidget(parent, Qt::Window), history_(history), play_(std::move(play)) {
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(QStringLiteral("观看记录"));
    setFixedSize(ui::clientSizeOf(566, 446));
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    colours.setColor(QPalette::WindowText, kQuietText);
    setPalette(colours);
    setAutoFillBackground(true);

    logo = place(new ui::PictureBox(this), "图片框1", 12, 8, 128, 38);
    logo->setBackgroundPicture(pictureBytes("logo.png"), decodedPicture("logo.png"));
    logo->setAccessibleName(QStringLiteral("岚影迷"));
    heading = plainLabel(this, "标签1", 152, 14, 250, 28, QStringLiteral("最近看过的剧集，双击或回车再看一遍"));

    plays = place(new QTreeWidget(this), "列表框1", 12, 54, 536, 300);
    plays->setColumnCount(kColumnCount);
    plays->setHeaderLabels({QStringLiteral("时间"), QStringLiteral("版本"), QStringLiteral("剧集"), QStringLiteral("网站")});
    plays->setRootIsDecorated(false);
    plays->setUniformRowHeights(true);
    plays->setAlternatingRowColors(true);
    plays->setSelectionMode(QAbstractItemView::SingleSelection);
    plays->setEditTriggers(QAbstractItemView::NoEditTriggers);
    plays->setFrameShape(QFrame::NoFrame);
    plays->setAccessibleName(QStringLiteral("观看记录"));
    plays->header()->setSectionsMovable(false);
    plays->header()->setStretchLastSection(false);
    plays->header()->setSectionResizeMode(QHeaderView::Fixed);
    // Only the episode column stretches. The fixed columns take 118 + 92 + 56 = 266 of the list's
    // 536 pixels.
    plays->header()->setSectionResizeMode(Episode, QHeaderView::Stretch);
    plays->setColumnWidth(Time, 118);
    plays->setColumnWidth(Version, 92);
    plays->setColumnWidth(Site, 56);
    QPalette listColours = plays->palette();
    listColours.setColor(QPalette::AlternateBase, QColor(0xf6, 0xf8, 0xfb));
    listColours.setColor(QPalette::Highlight, kAccent);
    listColours.setColor(QPalette::HighlightedText, Qt::white);
    listColours.setColor(QPalette::Button, kHeading);
    listColours.setColor(QPalette::ButtonText, kQuietText);
    plays->setPalette(listColours);

    // Same geometry as the list, laid over it. Mouse events pass through to the list underneath.
    emptyNote = plainLabel(this, "标签2", 12, 54, 536, 300, QStringLiteral("还没有观看记录哦"));
    emptyNote->setAlignment(Qt::AlignCenter);
    emptyNote->setAttribute(Qt::WA_TransparentForMouseEvents);

    clearButton = place(new ui::FlatButton(QStringLiteral("清除记录"), kClearButtonLook, this), "按钮1", 448, 368,
                        100, 30);
    clearButton->setCursor(Qt::PointingHandCursor);

    // Enter and the double click both activate a row.
    connect(plays, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) {
        // Rows are added in shown_ order, so the row index is the index into shown_. The bounds
        // check skips items that are not top-level.
        const int row = plays->indexOfTopLevelItem(item);
        if (row >= 0 && row < shown_.size())
            play_(shown_[row].play);
    });
    connect(clearButton, &QPushButton::clicked, this, [this] { onClearClicked(); });
    // Any change to the history rebuilds the rows.
    connect(&history_, &PlayHistory::changed, this, [this] { fill(); });
    fill();
    move(80, 80);
}

void HistoryWindow::fill() {
    // shown_ is replaced before the rows are, so activation indexes always match what is listed.
    shown_ = history_.latest();
    plays->clear();
    QList<QTreeWidgetItem *> items;
    items.reserve(shown_.size());
    // std::as_const keeps the range-for from detaching the QList.
    for (const PastPlay &past : std::as_const(shown_)) {
        auto *item = new QTreeWidgetItem;
        // Stored times are shown in local time, to the minute.
        item->setText(Time, past.playedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm")));
        item->setText(Version, versionText(past.play));
        item->setText(Episode, episodeText(past.play));
        // Escaped inside markup: a title that looks like markup still shows as the text it is.
        item->setToolTip(Episode, QStringLiteral("<p style='white-space:pre'>") + episodeText(past.play).toHtmlEscaped() +
                                      QStringLiteral("</p>"));
        item->setText(Site, siteText(past.play));
        items.append(item);
    }
    // All rows are added in one call rather than one by one.
    plays->addTopLevelItems(items);
    if (!items.isEmpty())
        plays->setCurrentItem(items.first());
    emptyNote->setVisible(items.isEmpty());
    clearButton->setEnabled(!items.isEmpty());
}

void HistoryWindow::onClearClicked() {
    // Any answer but OK leaves the history untouched.
    if (ui::messageBox(QStringLiteral("确定要清除全部观看记录吗？"), ui::InformationOkCancel, QStringLiteral("提示：")) !=
        ui::AnswerOk)
        return;
    history_.clear();
}

} // namespace app
