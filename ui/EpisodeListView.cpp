#include "ui/EpisodeListView.h"

#include "ui/EpisodeRowPainter.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace ui {

EpisodeListView::EpisodeListView(QWidget *parent) : QTableView(parent), model_(new EpisodeListModel(this)) {
    setModel(model_);
    setItemDelegate(new EpisodeRowPainter(this));
    // The lists use the program font (see programFont()): 微软雅黑 where it exists.
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(22);
    horizontalHeader()->setMinimumSectionSize(0);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows are chosen with the arrow keys; Tab leaves the list for the next control, as it does
    // everywhere else in the window, instead of stepping through the row's cells.
    setTabKeyNavigation(false);
    setShowGrid(false);
    setWordWrap(false);
    setAlternatingRowColors(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFocusPolicy(Qt::StrongFocus);
    // Column 0 and the identifier columns 3 to 7 have width 0; 1 and 2 are the number and title.
    setColumnWidth(0, 0);
    setColumnHidden(0, true);
    setColumnWidth(1, 60);
    setColumnWidth(2, 312);
    for (int column = 3; column < EpisodeListModel::kColumns; ++column)
        setColumnHidden(column, true);
    horizontalHeader()->setStretchLastSection(false);
    // Colours through the palette rather than a style sheet, which would slow every paint.
    setFrameShape(QFrame::NoFrame);
    QPalette colours = palette();
    colours.setColor(QPalette::AlternateBase, QColor(0xf6, 0xf8, 0xfb));
    colours.setColor(QPalette::Highlight, QColor(0x3d, 0x8e, 0xe0));
    colours.setColor(QPalette::HighlightedText, Qt::white);
    setPalette(colours);
    // Opaque, so that a list lying over another (the search results over the episodes) spares
    // the one beneath from being painted.
    setAutoFillBackground(true);
    connect(this, &QTableView::clicked, this, [this](const QModelIndex &index) { emit rowClicked(index.row()); });
}

void EpisodeListView::keyPressEvent(QKeyEvent *event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier &&
        currentRow() >= 0) {
        emit playRequested();
        return;
    }
    // With no row chosen yet, the first arrow key chooses the row the keyboard focus is on (the
    // first row when the list has just taken the focus) rather than the one after it.
    if ((event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) && event->modifiers() == Qt::NoModifier &&
        currentRow() < 0 && model_->rowCount() > 0) {
        const int row = currentIndex().isValid() ? currentIndex().row() : 0;
        selectRow(row);
        emit rowClicked(row);
        return;
    }
    // A row reached from the keyboard is chosen as a click would choose it.
    const int before = currentRow();
    QTableView::keyPressEvent(event);
    const int after = currentRow();
    if (after >= 0 && after != before)
        emit rowClicked(after);
}

int EpisodeListView::currentRow() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

} // namespace ui
