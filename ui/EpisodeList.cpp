#include "ui/EpisodeList.h"

#include "catalog/Catalog.h"
#include "text/Text.h"
#include "ui/Controls.h"

#include <QEvent>
#include <QPointer>

namespace ui {

namespace {

// Forwards focus changes of the search field to the episode list.
class FocusWatcher : public QObject {
public:
    FocusWatcher(EpisodeList *list, QObject *parent) : QObject(parent), list_(list) {}
    bool eventFilter(QObject *watched, QEvent *event) override {
        // A search field being destroyed loses its focus too; by then it is no longer a line edit
        // and must not be written to.
        if (!qobject_cast<QLineEdit *>(watched))
            return QObject::eventFilter(watched, event);
        if (event->type() == QEvent::FocusIn)
            list_->onSearchFocusIn();
        else if (event->type() == QEvent::FocusOut)
            list_->onSearchFocusOut();
        return QObject::eventFilter(watched, event);
    }

private:
    EpisodeList *list_;
};

// Builds the rows of the TV list for one audio from the catalogue.
EpisodeRows catalogueRows(bool mandarin) {
    using catalog::TableId;
    const catalog::Catalog &t = catalog::tables();
    auto rows = std::make_shared<std::vector<EpisodeRow>>();
    const int count = t[mandarin ? TableId::MandarinTitles : TableId::JapaneseTitles].rowCount();
    rows->reserve(static_cast<size_t>(count));
    for (int n = 1; n <= count; ++n) {
        const QString number = QString::number(n);
        if (mandarin) {
            rows->push_back({{number, t[TableId::MandarinTitles].value(n), t[TableId::MandarinSohuIds].value(n),
                              t[TableId::MandarinLetvIds].value(n), t[TableId::MandarinIqiyiIds].value(n),
                              t[TableId::MandarinThumbUrls].value(n), t[TableId::MandarinPptvIds].value(n)}});
        } else {
            rows->push_back({{number, t[TableId::JapaneseTitles].value(n), t[TableId::JapaneseSohuIds].value(n), {}, {},
                              {}, {}}});
        }
    }
    return rows;
}

int titleRowCount(bool mandarin) {
    return catalog::tables()[mandarin ? catalog::TableId::MandarinTitles : catalog::TableId::JapaneseTitles]
        .rowCount();
}

} // namespace

const QString &EpisodeList::placeholder() {
    static const QString kPlaceholder = QStringLiteral("查找");
    return kPlaceholder;
}

EpisodeList::EpisodeList(const EpisodeListControls &controls, core::ProgramState &state, QObject *parent)
    : QObject(parent), c_(controls), state_(state) {
    connect(c_.seriesChoice, &QComboBox::activated, this, &EpisodeList::onSeriesChosen);
    connect(c_.audioChoice, &QComboBox::activated, this, &EpisodeList::onAudioChosen);
    connect(c_.seriesChoice, &ComboBox::listClosed, this, &EpisodeList::onListClosed);
    connect(c_.audioChoice, &ComboBox::listClosed, this, &EpisodeList::onListClosed);
    connect(c_.searchField, &QLineEdit::textChanged, this, &EpisodeList::onSearchTextChanged);
    connect(c_.clearCross, &PictureBox::leftButtonReleased, this, &EpisodeList::onClearCrossReleased);
    c_.searchField->installEventFilter(new FocusWatcher(this, this));
}

void EpisodeList::fillNow() {
    if (c_.allEpisodes->episodes()->rowCount() > 0) {
        startFillOrFilterJob();
        return;
    }
    c_.allEpisodes->episodes()->setRows(catalogueRows(c_.audioChoice->currentIndex() > 0));
    emit filled();
}

void EpisodeList::startFillOrFilterJob() {
    // The job's input, taken now: it never reads the controls from its worker.
    FillOrFilter input;
    input.searching = searching();
    input.rows = c_.allEpisodes->episodes()->rows();
    input.mandarin = c_.audioChoice->currentIndex() > 0;
    input.searchText = c_.searchField->text();
    if (!input.searching)
        c_.resultCount->hide();
    jobs_.start([this, input = std::move(input)](const core::JobToken &job) mutable {
        // A search typed while the list was still empty (just after an audio change) searches
        // the list that the fill gives.
        if (!input.rows || input.rows->empty()) {
            input.rows = catalogueRows(input.mandarin);
            job.publish([this, rows = input.rows, mandarin = input.mandarin] { showFill(rows, mandarin); });
        }
        if (input.searching && !job.cancelled())
            filter(job, input.rows, input.searchText);
    });
}

// On a worker: finds the rows that hold the search text and hands them to the GUI thread. The
// text is searched as typed, whatever characters it holds: it never passes through GBK.
void EpisodeList::filter(const core::JobToken &job, const EpisodeRows &rows, const QString &searchText) {
    const QString &needle = searchText;
    std::vector<int> matches;
    QString numberAndTitle; // columns 1 and 2 joined, as the search reads them
    for (size_t i = 0; i < rows->size(); ++i) {
        const EpisodeRow &row = (*rows)[i];
        numberAndTitle.clear();
        numberAndTitle.append(row.number()).append(row.title());
        // An empty search text (the field emptied while the job ran) occurs in every row.
        if (needle.isEmpty() || text::findForward(numberAndTitle, needle) >= 0)
            matches.push_back(static_cast<int>(i));
        if (i % 256 == 0 && job.cancelled())
            return;
    }
    job.publish([this, rows, matches = std::move(matches), emptyNeedle = needle.isEmpty()]() mutable {
        showMatches(rows, std::move(matches), emptyNeedle);
    });
}

void EpisodeList::showMatches(const EpisodeRows &rows, std::vector<int> matches, bool emptyNeedle) {
    // A later change of the search text that started a search of its own cancelled this job; one
    // that ended the search left nothing to show the rows in. Typing the placeholder does
    // neither: the rows found for the text before it stay.
    if (!searching())
        return;
    const int found = static_cast<int>(matches.size());
    // All matching rows arrive in one model reset: the list is redrawn once, not per row.
    c_.searchResults->episodes()->setRows(rows, std::move(matches));
    c_.resultCount->setText(QStringLiteral("搜索到 %1 个结果").arg(found));
    c_.resultCount->show();
    if (found == 0 && !emptyNeedle) {
        c_.searchResults->hide();
        c_.noResultPicture->show();
        c_.resultCount->setText(QStringLiteral("搜索到 0 个结果"));
    } else {
        c_.noResultPicture->hide();
        c_.searchResults->show();
    }
    if (emptyNeedle)
        c_.resultCount->hide();
}

void EpisodeList::showFill(const EpisodeRows &rows, bool mandarin) {
    // The audio changed meanwhile: its own job fills the list.
    if (c_.allEpisodes->episodes()->rowCount() > 0 || (c_.audioChoice->currentIndex() > 0) != mandarin)
        return;
    c_.allEpisodes->episodes()->setRows(rows);
    emit filled();
}

bool EpisodeList::searching() const {
    // A search that found nothing shows the no-result picture in place of the results.
    return !c_.searchResults->isHidden() || !c_.noResultPicture->isHidden();
}

void EpisodeList::showPlaceholder() {
    c_.searchField->setText(placeholder());
    setTextColor(c_.searchField, kPlaceholderColor);
}

void EpisodeList::onSeriesChosen(int index) {
    showPlaceholder();
    c_.clearCross->hide();
    c_.magnifier->setFocus(Qt::OtherFocusReason);
    if (index == 0 && c_.pages->currentIndex() == 1) {
        const bool mandarin = c_.audioChoice->currentIndex() == 1;
        state_.series = core::Series::Tv;
        state_.audio = mandarin ? core::Audio::Mandarin : core::Audio::Japanese;
        c_.searchField->setEnabled(true);
        c_.searchResults->hide();
        c_.noResultPicture->hide();
        c_.allEpisodes->episodes()->clear();
        c_.episodeCount->setText(QString::number(titleRowCount(mandarin)));
        startFillOrFilterJob();
        c_.pages->setCurrentIndex(0);
    } else if (index == 1 && c_.pages->currentIndex() == 0) {
        state_.series = core::Series::Movies;
        c_.searchField->setEnabled(false);
        c_.episodeCount->setText(QString::number(catalog::tables()[catalog::TableId::MovieTitles].rowCount()));
        c_.pages->setCurrentIndex(1);
    }
    releaseHoverCapture(state_);
}

void EpisodeList::onAudioChosen(int index) {
    if (c_.seriesChoice->currentIndex() != 0 || index < 0)
        return;
    const bool mandarin = index == 1;
    // Compare with the audio shown rather than with row counts: once newly aired episodes bring
    // the Japanese list to the Mandarin count, counts no longer tell the two apart.
    const core::Audio audio = mandarin ? core::Audio::Mandarin : core::Audio::Japanese;
    if (state_.audio == audio)
        return;
    state_.audio = audio;
    showPlaceholder();
    c_.clearCross->hide();
    c_.searchResults->hide();
    c_.noResultPicture->hide();
    c_.allEpisodes->episodes()->clear();
    c_.episodeCount->setText(QString::number(titleRowCount(mandarin)));
    startFillOrFilterJob();
    c_.magnifier->setFocus(Qt::OtherFocusReason);
}

void EpisodeList::onListClosed() { c_.previewTimeLabel->setFocus(Qt::OtherFocusReason); }

void EpisodeList::onSearchFocusIn() {
    if (c_.searchField->text() == placeholder() && textColor(c_.searchField) == kPlaceholderColor) {
        c_.searchField->clear();
        setTextColor(c_.searchField, kSearchTextColor);
    }
}

void EpisodeList::onSearchFocusOut() {
    if (c_.searchField->text().isEmpty())
        showPlaceholder();
}

void EpisodeList::onSearchTextChanged(const QString &text) {
    if (text.isEmpty()) {
        c_.resultCount->hide();
        c_.noResultPicture->hide();
        c_.searchResults->hide();
        c_.clearCross->hide();
    } else if (text != placeholder()) {
        c_.clearCross->show();
        c_.searchResults->show();
        startFillOrFilterJob();
    }
}

void EpisodeList::onClearCrossReleased() {
    c_.clearCross->hide();
    c_.searchField->clear();
}

} // namespace ui
