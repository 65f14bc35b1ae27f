#pragma once
// Folds titles with the Unicode library's transliterators: Han-Latin for the pinyin,
// Traditional-Simplified and NFKC for the folded form. Making one costs over half a second, so the
// program never makes one before its window is up: the build folds the compiled-in titles, and a
// worker folds the newly aired ones.

#include "search/TitleForms.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <utility>
#include <vector>

namespace search {

// A word whose characters are not read as they usually are: the syllables of its characters, in
// order ("乐谱", {"yue", "pu"}).
struct Reading {
    QString phrase;
    QStringList syllables;
};

class TitleFolder {
public:
    explicit TitleFolder(std::vector<Reading> readings = {});
    ~TitleFolder();
    TitleFolder(const TitleFolder &) = delete;
    TitleFolder &operator=(const TitleFolder &) = delete;

    // False when the library lacks a transliterator it needs; then fold() answers unknown forms.
    bool valid() const;
    TitleForms fold(QStringView title);
    // Every character that Traditional-Simplified turns into another single character, ascending.
    std::vector<std::pair<char32_t, char32_t>> simplifiedCharacters() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace search
