#include "ui/EpisodeRowPainter.h"

#include <QApplication>
#include <QPainter>

namespace ui {

namespace {

QStaticText plainStaticText(const QString &text, const QFont &font) {
    QStaticText laidOut(text);
    // Titles are data: a title that looks like markup is still drawn as the text it is.
    laidOut.setTextFormat(Qt::PlainText);
    laidOut.prepare(QTransform(), font);
    return laidOut;
}

} // namespace

EpisodeRowPainter::KeptRow &EpisodeRowPainter::keptFor(const EpisodeListModel *model, const EpisodeRow *row,
                                                        const QFont &font) const {
    if (keptBlock_ != model->rows() || keptFont_ != font || kept_.size() >= kMostKeptRows) {
        kept_.clear();
        keptBlock_ = model->rows();
        keptFont_ = font;
    }
    auto it = kept_.find(row);
    if (it == kept_.end()) {
        KeptRow fresh;
        fresh.number = plainStaticText(row->number(), font);
        it = kept_.insert(row, std::move(fresh));
    }
    return *it;
}

void EpisodeRowPainter::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const auto *model = qobject_cast<const EpisodeListModel *>(index.model());
    const EpisodeRow *row = model ? model->row(index.row()) : nullptr;
    const int column = index.column();
    if (!row || (column != 1 && column != 2)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }

    // The row's background (alternate colour, selection) is drawn by the view beneath the cell.
    const QWidget *view = option.widget;
    QStyle *style = view ? view->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const QRect room = option.rect.adjusted(margin, 0, -margin, 0);
    KeptRow &kept = keptFor(model, row, option.font);
    const QStaticText *text = &kept.number;
    if (column == 2) {
        if (kept.titleWidth != room.width()) {
            const QString elided = option.fontMetrics.elidedText(row->title(), Qt::ElideRight, room.width());
            kept.title = plainStaticText(elided, option.font);
            kept.titleWidth = room.width();
        }
        text = &kept.title;
    }

    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (option.state & QStyle::State_Active) ? QPalette::Normal
                                                                                : QPalette::Inactive;
    painter->save();
    painter->setFont(option.font);
    painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setClipRect(option.rect);
    const QSizeF size = text->size();
    const qreal x = column == 1 ? room.left() + (room.width() - size.width()) / 2 : room.left();
    const qreal y = option.rect.top() + (option.rect.height() - size.height()) / 2;
    painter->drawStaticText(QPointF(x, y), *text);
    painter->restore();

    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(option);
        focus.rect = option.rect;
        focus.state |= QStyle::State_KeyboardFocusChange;
        focus.backgroundColor = option.palette.color(group, selected ? QPalette::Highlight : QPalette::Window);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, view);
    }
}

} // namespace ui
