#pragma once
// What an episode title is also found by, besides its text as shown: its folded form and its
// pinyin, made once per title (when the program is built, for the compiled-in catalogue) so that a
// keystroke only compares texts.

#include <QString>

namespace search {

struct TitleForms {
    // False until the title has been folded (a newly aired title, until its worker is done): such a
    // title is found by its text as shown only.
    bool known = false;
    // The title with full-width forms as their ordinary ones, traditional characters as simplified
    // and case folded; null when that is the title itself.
    QString folded;
    // The syllables of the title's Chinese characters without tones and blanks, lower case, with
    // the title's Latin letters among them ("qinglantingdeshouyeren").
    QString pinyin;
    // The first letter of each of those syllables and each Latin letter ("qltdsyr").
    QString initials;
};

} // namespace search
