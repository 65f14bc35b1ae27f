#pragma once
// Which episode rows a search text finds. A row is found when the text occurs in its number
// followed by its title, as typed; beside that, when the text folded (full-width forms as ordinary
// ones, traditional characters as simplified, case ignored) occurs in the number followed by the
// folded title, or when the text is Latin letters (blanks ignored) that occur in the title's
// toneless pinyin or in the initials of its syllables. Needs no widgets; any thread may search.

#include "search/TitleForms.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <span>
#include <vector>

namespace search {

// The forms of the compiled-in titles of one audio's list, row 1 first: made when the program was
// built and read in place.
std::span<const TitleForms> compiledTitleForms(bool mandarin);

// Folds newly aired titles as the build folds the compiled-in ones. Slow to start (it makes the
// transliterators): for a worker only.
std::vector<TitleForms> foldTitles(const QStringList &titles);

// A text folded for comparing: full-width forms as ordinary ones, traditional characters as
// simplified, case folded. The same fold as the titles' forms, without making a transliterator.
QString foldForSearch(QStringView text);
// The text as a pinyin search: Latin letters in lower case, blanks dropped, "v" read as the "u"
// of "nu"; null when it holds anything but letters and blanks.
QString pinyinForSearch(QStringView text);

// One search text, prepared once for every row it is compared with. A query is used by one thread.
class Query {
public:
    explicit Query(QString typed);

    const QString &typed() const { return typed_; }
    // An empty text is found in every row.
    bool matches(const QString &number, const QString &title, const TitleForms &forms) const;

private:
    bool occursInJoined(const QString &number, const QString &title, const QString &needle) const;

    QString typed_;
    QString folded_;
    QString pinyin_;
    bool foldChangesText_ = false;
    mutable QString joined_; // number and title joined, reused from row to row
};

} // namespace search
