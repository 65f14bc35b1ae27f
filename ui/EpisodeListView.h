#pragma once
// A list view in report style for episodes: the number and title columns seen, the identifier
// columns carried unseen, one row selected at a time.

#include "ui/EpisodeListModel.h"

#include <QTableView>

namespace ui {

class EpisodeListView : public QTableView {
    Q_OBJECT
public:
    explicit EpisodeListView(QWidget *parent = nullptr);

    EpisodeListModel *episodes() const { return model_; }
    // The first selected row (0-based), or -1.
    int currentRow() const;

signals:
    // A row was clicked, or reached with the arrow or page keys (0-based).
    void rowClicked(int row);
    // Enter or Return on a chosen row: play it.
    void playRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    EpisodeListModel *model_;
};

} // namespace ui
