/*
 * Serves a shared, immutable block of episode rows to a table view, either whole or through a list
 * of block indices, so search results show a subset without copying rows. The setRows overloads
 * swap the block under a model reset, while replaceRows skips the reset when only the search forms
 * differ. insertRow builds a grown copy instead of touching the block. Watched and new marks are
 * kept by episode number and repaint only the number column.
 */
#include "ui/EpisodeListModel.h"

#include <algorithm>

namespace ui {

// The column is 1-based, so column 1 reads cells[0] and column 7 reads cells[6]; 0 or 8 gives an
// empty string.
QString EpisodeRow::cell(int column) const {
    if (column < 1 || column > 7)
        return {};
    return cells[static_cast<size_t>(column - 1)];
}

int EpisodeListModel::rowCount(const QModelIndex &parent) const {
    if (parent.isValid())
        return 0;
    // In filtered mode the count is the number of indices, so a search with no matches shows zero
    // rows even over a full block.
    return all_ ? static_cast<int>(rows_->size()) : static_cast<int>(indices_.size());
}

int EpisodeListModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : kColumns; }

const EpisodeRow *EpisodeListModel::row(int index) const {
    if (index < 0 || index >= rowCount())
        return nullptr;
    // Maps a shown position to a block position: with indices {2, 5}, shown row 1 is block row 5.
    const size_t at = all_ ? static_cast<size_t>(index) : static_cast<size_t>(indices_[static_cast<size_t>(index)]);
    return &(*rows_)[at];
}

QString EpisodeListModel::cell(int index, int column) const {
    const EpisodeRow *r = row(index);
    return r ? r->cell(column) : QString();
}

QVariant EpisodeListModel::data(const QModelIndex &index, int role) const {
    const EpisodeRow *r = row(index.row());
    if (!r)
        return {};
    if (role == Qt::DisplayRole) {
        // Only the number and title columns give display text; the identifier columns are still
        // read through cell().
        switch (index.column()) {
        case 1:
            return r->number();
        case 2:
            return r->title();
        default:
            return {};
        }
    }
    if (role == Qt::TextAlignmentRole && index.column() == 1)
        return int(Qt::AlignCenter);
    // A tooltip that looks like markup would be rendered as markup: the title goes in escaped, so
    // it always shows as the text it is.
    if (role == Qt::ToolTipRole && index.column() == 2)
        return QString(QStringLiteral("<p style='white-space:pre'>") + r->title().toHtmlEscaped() + QStringLiteral("</p>"));
    return {};
}

void EpisodeListModel::setRows(EpisodeRows rows) {
    beginResetModel();
    // A null block becomes an empty one, so rows_ is never null and rowCount and row can
    // dereference it.
    rows_ = rows ? std::move(rows) : std::make_shared<const std::vector<EpisodeRow>>();
    indices_.clear();
    all_ = true;
    endResetModel();
}

void EpisodeListModel::setRows(EpisodeRows rows, std::vector<int> indices) {
    beginResetModel();
    rows_ = rows ? std::move(rows) : std::make_shared<const std::vector<EpisodeRow>>();
    // Indices outside the new block are dropped so row() never reads past its end: with 3 rows,
    // {0, 3, -1} becomes {0}.
    std::erase_if(indices, [&](int i) { return i < 0 || i >= static_cast<int>(rows_->size()); });
    indices_ = std::move(indices);
    all_ = false;
    endResetModel();
}

void EpisodeListModel::replaceRows(EpisodeRows rows) {
    // Only cells are compared, so rows that differ just in searchForms count as the same.
    const bool sameCells = rows && rows->size() == rows_->size() &&
                           std::equal(rows->begin(), rows->end(), rows_->begin(),
                                      [](const EpisodeRow &a, const EpisodeRow &b) { return a.cells == b.cells; });
    if (!sameCells) {
        // Cells differ, so the current mode is reapplied to the new block under a reset; stale
        // indices are then dropped by the overload.
        all_ ? setRows(std::move(rows)) : setRows(std::move(rows), indices_);
        return;
    }
    // Same cells and size: the block is swapped without a reset, so the selection and scroll
    // position stay and the indices still fit.
    rows_ = std::move(rows);
}

void EpisodeListModel::clear() { setRows(std::make_shared<const std::vector<EpisodeRow>>()); }

int EpisodeListModel::insertRow(EpisodeCells cells) {
    // Copy on write: a worker's snapshot of the old rows stays valid.
    auto grown = std::make_shared<std::vector<EpisodeRow>>();
    const int count = rowCount();
    grown->reserve(static_cast<size_t>(count) + 1);
    // In filtered mode only the shown rows are copied, and the grown block is then shown whole.
    for (int i = 0; i < count; ++i)
        grown->push_back(*row(i));
    beginInsertRows({}, count, count);
    grown->push_back(EpisodeRow{std::move(cells), {}});
    rows_ = std::move(grown);
    indices_.clear();
    all_ = true;
    endInsertRows();
    return count;
}

void EpisodeListModel::setMarks(QSet<int> watched, QSet<int> fresh) {
    // Equal sets skip the repaint.
    if (watched == watched_ && fresh == fresh_)
        return;
    watched_ = std::move(watched);
    fresh_ = std::move(fresh);
    // Only column 1 is reported changed, because the marks are drawn there.
    if (rowCount() > 0)
        emit dataChanged(index(0, 1), index(rowCount() - 1, 1));
}

namespace {
// toInt gives 0 for a number text that is not an integer, so such a row matches a mark for episode
// 0.
int episodeNumber(const EpisodeRow &row) { return row.number().toInt(); }
} // namespace

bool EpisodeListModel::isWatched(const EpisodeRow &row) const {
    return !watched_.isEmpty() && watched_.contains(episodeNumber(row));
}

bool EpisodeListModel::isFresh(const EpisodeRow &row) const {
    return !fresh_.isEmpty() && fresh_.contains(episodeNumber(row));
}

} // namespace ui
