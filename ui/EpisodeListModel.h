#pragma once
// The rows of an episode list view: a number and a title that are seen, and five identifier
// columns that travel with the row unseen (Sohu, LeTV and iQiyi ids, thumbnail address, PPTV id).
//
// Rows are held in an immutable shared block, so a worker can take a consistent snapshot of a
// whole list at once and the search results can hold the matching rows without copying them.

#include "search/TitleForms.h"

#include <QAbstractTableModel>
#include <QSet>
#include <QString>

#include <array>
#include <memory>
#include <vector>

namespace ui {

// The seven cell texts of a row: number, title, Sohu, LeTV and iQiyi ids, thumbnail address, PPTV
// id. The texts are shared with the catalogue's, so a list of hundreds of rows (built at every
// start and every audio change) copies no text.
using EpisodeCells = std::array<QString, 7>;

struct EpisodeRow {
    EpisodeCells cells;
    search::TitleForms searchForms; // what the title is also found by; unknown for a row made by hand
    const QString &number() const { return cells[0]; } // columns 1 and 2 as shown
    const QString &title() const { return cells[1]; }
    QString cell(int column) const; // 1-based; empty outside 1..7
};

using EpisodeRows = std::shared_ptr<const std::vector<EpisodeRow>>;

class EpisodeListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Column 0 is an unused column of width 0; columns 1 to 7 are the cells of the row.
    static constexpr int kColumns = 8;

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // Shows every row of `rows`.
    void setRows(EpisodeRows rows);
    // Shows the rows of `rows` at `indices` (0-based, ascending).
    void setRows(EpisodeRows rows, std::vector<int> indices);
    // Puts `rows` in place of rows that show the same cells (the same rows with their search forms
    // added), keeping what the view shows and has selected. Other rows are shown anew.
    void replaceRows(EpisodeRows rows);
    void clear();

    // The rows behind the list (all of them, not just those shown) and the shown indices.
    EpisodeRows rows() const { return rows_; }
    const EpisodeRow *row(int index) const; // nullptr outside the list
    QString cell(int index, int column) const;

    // Appends one row and answers its 0-based index.
    int insertRow(EpisodeCells cells);

    // The marks the row painter draws beside the number: episodes already played, and episodes
    // new since the last start. Numbers are the rows' episode numbers; rows are repainted, not
    // reset, so the selection and the search results stay.
    void setMarks(QSet<int> watched, QSet<int> fresh);
    bool isWatched(const EpisodeRow &row) const;
    bool isFresh(const EpisodeRow &row) const;
    const QSet<int> &watched() const { return watched_; }
    const QSet<int> &fresh() const { return fresh_; }

private:
    EpisodeRows rows_ = std::make_shared<const std::vector<EpisodeRow>>();
    std::vector<int> indices_; // empty with `all_`: every row is shown
    bool all_ = true;
    QSet<int> watched_;
    QSet<int> fresh_;
};

} // namespace ui
