#include "ui/EpisodeList.h"

#include "catalog/Catalog.h"
#include "search/Search.h"
#include "ui/Controls.h"

#include <QEvent>
#include <QPointer>

namespace ui {

namespace {

// The Japanese rows with the forms of the newly aired titles, which follow the compiled-in ones;
// the rows as they are when there are none yet.
EpisodeRows withAiredForms(EpisodeRows rows, const AiredForms &aired) {
    const size_t first = search::compiledTitleForms(false).size();
    if (!aired || aired->empty() || !rows || rows->size() <= first || (*rows)[first].searchForms.known)
        return rows;
    auto added = std::make_shared<std::vector<EpisodeRow>>(*rows);
    for (size_t i = 0; i < aired->size() && first + i < added->size(); ++i)
        (*added)[first + i].searchForms = (*aired)[i];
    return added;
}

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

// Builds the rows of the TV list for one audio from the catalogue, each with what its title is also
// found by: the compiled-in titles' forms, and those of the newly aired titles once they are folded.
EpisodeRows catalogueRows(bool mandarin, const AiredForms &aired) {
    using catalog::TableId;
    const catalog::Catalog &t = catalog::tables();
    auto rows = std::make_shared<std::vector<EpisodeRow>>();
    const int count = t[mandarin ? TableId::MandarinTitles : TableId::JapaneseTitles].rowCount();
    const std::span<const search::TitleForms> compiled = search::compiledTitleForms(mandarin);
    rows->reserve(static_cast<size_t>(count));
    for (int n = 1; n <= count; ++n) {
        const QString number = QString::number(n);
        if (mandarin) {
            rows->push_back({{number, t[TableId::MandarinTitles].value(n), t[TableId::MandarinSohuIds].value(n),
                              t[TableId::MandarinLetvIds].value(n), t[TableId::MandarinIqiyiIds].value(n),
                              t[TableId::MandarinThumbUrls].value(n), t[TableId::MandarinPptvIds].value(n)},
                             {}});
        } else {
            rows->push_back({{number, t[TableId::JapaneseTitles].value(n), t[TableId::JapaneseSohuIds].value(n), {}, {},
                              {}, {}},
                             {}});
        }
        const size_t at = static_cast<size_t>(n - 1);
        if (at < compiled.size())
            rows->back().searchForms = compiled[at];
        else if (!mandarin && aired && at - compiled.size() < aired->size())
            rows->back().searchForms = (*aired)[at - compiled.size()];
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
    c_.allEpisodes->episodes()->setRows(catalogueRows(c_.audioChoice->currentIndex() > 0, airedForms_));
    emit filled();
}

void EpisodeList::startFillOrFilterJob() {
    // The job's input, taken now: it never reads the controls from its worker.
    FillOrFilter input;
    input.searching = searching();
    input.rows = c_.allEpisodes->episodes()->rows();
    input.mandarin = c_.audioChoice->currentIndex() > 0;
    input.searchText = c_.searchField->text();
    input.aired = airedForms_;
    if (!input.searching)
        c_.resultCount->hide();
    jobs_.start([this, input = std::move(input)](const core::JobToken &job) mutable {
        // A search typed while the list was still empty (just after an audio change) searches
        // the list that the fill gives.
        if (!input.rows || input.rows->empty()) {
            input.rows = catalogueRows(input.mandarin, input.aired);
            job.publish([this, rows = input.rows, mandarin = input.mandarin] { showFill(rows, mandarin); });
        }
        if (input.searching && !job.cancelled())
            filter(job, input.rows, input.searchText);
    });
}

// On a worker: finds the rows that the search text finds (as typed, folded or as pinyin: see
// search::Query) and hands them to the GUI thread. The text never passes through GBK.
void EpisodeList::filter(const core::JobToken &job, const EpisodeRows &rows, const QString &searchText) {
    const search::Query query(searchText);
    std::vector<int> matches;
    for (size_t i = 0; i < rows->size(); ++i) {
        const EpisodeRow &row = (*rows)[i];
        // An empty search text (the field emptied while the job ran) occurs in every row.
        if (query.matches(row.number(), row.title(), row.searchForms))
            matches.push_back(static_cast<int>(i));
        if (i % 256 == 0 && job.cancelled())
            return;
    }
    job.publish([this, rows, matches = std::move(matches), emptyNeedle = searchText.isEmpty()]() mutable {
        showMatches(rows, std::move(matches), emptyNeedle);
    });
}

void EpisodeList::foldNewlyAiredTitles() {
    const catalog::Table &titles = catalog::tables()[catalog::TableId::JapaneseTitles];
    QStringList aired;
    for (int n = static_cast<int>(search::compiledTitleForms(false).size()) + 1; n <= titles.rowCount(); ++n)
        aired.push_back(titles.value(n));
    if (aired.isEmpty())
        return;
    foldJobs_.start([this, aired](const core::JobToken &job) {
        auto forms = std::make_shared<const std::vector<search::TitleForms>>(search::foldTitles(aired));
        job.publish([this, forms] { showAiredForms(forms); });
    });
}

void EpisodeList::showAiredForms(AiredForms forms) {
    airedForms_ = std::move(forms);
    if (state_.audio != core::Audio::Japanese || c_.allEpisodes->episodes()->rowCount() == 0)
        return;
    c_.allEpisodes->episodes()->replaceRows(withAiredForms(c_.allEpisodes->episodes()->rows(), airedForms_));
    // A search on screen finds the newly aired rows by their forms too.
    if (searching() && !c_.searchField->text().isEmpty() && c_.searchField->text() != placeholder())
        startFillOrFilterJob();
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
    c_.allEpisodes->episodes()->setRows(mandarin ? rows : withAiredForms(rows, airedForms_));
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
