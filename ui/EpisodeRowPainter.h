#pragma once
// Paints the number and title cells of an episode list. Each row's text is laid out once and
// kept (QStaticText), so a repaint after a keystroke in the search field draws glyphs that are
// already shaped instead of shaping every Chinese title again.

#include "ui/EpisodeListModel.h"

#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QStyledItemDelegate>

namespace ui {

class EpisodeRowPainter : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // How many rows' texts are kept now (for tests and benchmarks).
    qsizetype keptRows() const { return kept_.size(); }

private:
    struct KeptRow {
        QStaticText number;
        QStaticText title;   // elided to `titleWidth`
        int titleWidth = -1; // the room the title was elided for
    };
    // The texts are kept for the rows of one row block: when the model shows another block, or
    // after many rows, they are dropped, so the memory stays bounded at any list size.
    static constexpr qsizetype kMostKeptRows = 4096;

    KeptRow &keptFor(const EpisodeListModel *model, const EpisodeRow *row, const QFont &font) const;

    mutable EpisodeRows keptBlock_; // holds the rows alive, so a row's address names it
    mutable QFont keptFont_;
    mutable QHash<const EpisodeRow *, KeptRow> kept_;
};

} // namespace ui
