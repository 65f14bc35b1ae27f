/*
 * Paints the number and title cells of episode rows from text laid out once and kept for each row,
 * and hands any other column, or a row it cannot find, to the stock delegate. keptFor keeps that
 * text keyed by row address, valid while the model's block and the font stay the same. paint
 * reuses the kept number, lays out the elided title again only when the cell width changes, and
 * draws the watched check and the new tag in the number cell, moving the number clear of them.
 * Mark colours follow the selection so they stay visible on the highlight.
 */
#include "ui/EpisodeRowPainter.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

namespace ui {

namespace {

QStaticText plainStaticText(const QString &text, const QFont &font) {
    QStaticText laidOut(text);
    // Titles are data: a title that looks like markup is still drawn as the text it is.
    laidOut.setTextFormat(Qt::PlainText);
    // Preparing with the font lays the glyphs out now, so each later drawStaticText skips shaping.
    laidOut.prepare(QTransform(), font);
    return laidOut;
}

// The marks beside an episode number: a check for an episode already played (its number then
// muted), a "新" tag for one new since the last start.
const QColor kWatchedNumber(0x8c, 0x98, 0xa8);
const QColor kWatchedCheck(0x3d, 0x8e, 0xe0);
const QColor kFreshTag(0xe2, 0x56, 0x2b);
const QString kFreshWord = QStringLiteral("新");

// The check's box: as wide as the number's digits are high, so it scales with the font.
QRectF checkBox(const QRectF &room, qreal textHeight) {
    // A 16-pixel text height gives an 8-pixel square, 2 pixels in from the left and centred on the
    // row.
    const qreal side = textHeight * 0.5;
    return {room.left() + 2, room.center().y() - side / 2, side, side};
}

void drawCheck(QPainter *painter, const QRectF &box, const QColor &colour) {
    // The stroke is a fifth of the box but at least 1.5 wide: an 8-pixel box gives 1.6.
    QPen pen(colour, qMax<qreal>(1.5, box.height() / 5));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter->setPen(pen);
    // The tick runs from the left edge a little below halfway, down to the bottom at 38% across,
    // then up to the top right corner.
    const QPointF points[] = {{box.left(), box.top() + box.height() * 0.55},
                              {box.left() + box.width() * 0.38, box.bottom()},
                              {box.right(), box.top()}};
    painter->drawPolyline(points, 3);
}

QFont tagFont(const QFont &rowFont) {
    QFont font = rowFont;
    // pointSizeF is -1 for a font sized in pixels, so that case scales the pixel size instead,
    // with a floor of 8: 14 pixels gives 11.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 0.85);
    else
        font.setPixelSize(qMax(8, font.pixelSize() * 85 / 100));
    font.setBold(true);
    return font;
}

// The tag's box, at the right end of `room`.
QRectF tagBox(const QRectF &room, const QFont &font) {
    const QFontMetricsF metrics(font);
    // The word's width plus 4 pixels of padding; the height is capped 2 pixels below the row's.
    const qreal width = metrics.horizontalAdvance(kFreshWord) + 4;
    const qreal height = qMin(room.height() - 2, metrics.height());
    return {room.right() - width, room.center().y() - height / 2, width, height};
}

} // namespace

EpisodeRowPainter::KeptRow &EpisodeRowPainter::keptFor(const EpisodeListModel *model, const EpisodeRow *row,
                                                        const QFont &font) const {
    // Everything is dropped when the block changes, since kept addresses name rows of that block,
    // when the font changes, or once kMostKeptRows entries are held.
    if (keptBlock_ != model->rows() || keptFont_ != font || kept_.size() >= kMostKeptRows) {
        kept_.clear();
        keptBlock_ = model->rows();
        keptFont_ = font;
    }
    auto it = kept_.find(row);
    if (it == kept_.end()) {
        // A new entry's titleWidth is -1, so its title is laid out at the first paint of column 2.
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
    // Hidden columns and rows missing from the model go to the base delegate.
    if (!row || (column != 1 && column != 2)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }

    // The row's background (alternate colour, selection) is drawn by the view beneath the cell.
    const QWidget *view = option.widget;
    QStyle *style = view ? view->style() : QApplication::style();
    // The text keeps the style's focus frame margin plus one pixel from each side.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const QRect room = option.rect.adjusted(margin, 0, -margin, 0);
    KeptRow &kept = keptFor(model, row, option.font);
    const QStaticText *text = &kept.number;
    if (column == 2) {
        // The title is elided and laid out again only when the room changes, as on a column
        // resize; the number is never elided.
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
    painter->setClipRect(option.rect);
    const QSizeF size = text->size();
    // The number is centred in its cell and the title aligned left.
    qreal x = column == 1 ? room.left() + (room.width() - size.width()) / 2 : room.left();
    const qreal y = option.rect.top() + (option.rect.height() - size.height()) / 2;
    const bool watched = column == 1 && model->isWatched(*row);
    const bool fresh = column == 1 && model->isFresh(*row);
    const QColor textColour = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    if (watched || fresh) {
        // The marks take the ends of the number cell; the number keeps clear of them.
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF markRoom(room);
        if (watched) {
            const QRectF check = checkBox(markRoom, size.height());
            drawCheck(painter, check, selected ? textColour : kWatchedCheck);
            // The number starts at least 3 pixels right of the check.
            x = qMax(x, check.right() + 3);
        }
        if (fresh) {
            const QFont font = tagFont(option.font);
            const QRectF tag = tagBox(markRoom, font);
            painter->setPen(Qt::NoPen);
            painter->setBrush(selected ? textColour : kFreshTag);
            painter->drawRoundedRect(tag, 3, 3);
            painter->setFont(font);
            painter->setPen(selected ? option.palette.color(group, QPalette::Highlight) : QColor(Qt::white));
            painter->drawText(tag, Qt::AlignCenter, kFreshWord);
            painter->setFont(option.font);
            // The number ends 2 pixels before the tag; applied after the check's shift, so on a
            // narrow cell the tag wins.
            x = qMin(x, tag.left() - 2 - size.width());
        }
    }
    // The muted colour is used only off the selection, where it would not show.
    painter->setPen(watched && !selected ? kWatchedNumber : textColour);
    painter->drawStaticText(QPointF(x, y), *text);
    painter->restore();

    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(option);
        focus.rect = option.rect;
        // The keyboard focus flag makes styles that draw a focus frame only after keyboard use
        // draw it here too.
        focus.state |= QStyle::State_KeyboardFocusChange;
        focus.backgroundColor = option.palette.color(group, selected ? QPalette::Highlight : QPalette::Window);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, view);
    }
}

} // namespace ui
