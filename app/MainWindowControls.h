/*
 * Looks up the main window's controls by their object names, so code outside the window reaches
 * them without its private members. MainWindowControls resolves every pointer once, in its
 * constructor. Some lookups start from the result of an earlier one (the two pages, the poster
 * sheet, the poster template), so those fields must stay declared ahead of the fields that use
 * them. A name that is not found stops the program instead of leaving a null pointer, so every
 * field is set once construction returns. The struct does not own the controls it points to.
 */
#pragma once
// The main window's controls as what drives the window from outside (tests, benchmarks) reaches
// them: found by their form names, the object names a running program's controls carry, never
// through the window's members.

#include "ui/ComboBox.h"
#include "ui/EpisodeListView.h"
#include "ui/PictureBox.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace app {

// The control named `name` under `parent`; a missing one ends the program, naming it.
template <typename Control> Control *namedControl(const QWidget &parent, const char *name) {
    // findChild searches all descendants by default and returns the first match. A control with
    // the right name but another type also counts as not found. The name goes through UTF-8
    // because the form names are Chinese.
    auto *found = parent.findChild<Control *>(QString::fromUtf8(name));
    if (!found) {
        std::fprintf(stderr, "no control named %s under %s\n", name, qPrintable(parent.objectName()));
        // Aborting instead of returning null lets callers dereference every field without checking
        // it.
        std::abort();
    }
    return found;
}

struct MainWindowControls {
    // Members are initialised in declaration order, not in the order of this list, so a lookup
    // under tvPage, moviePage, posterSheet or posterTemplate relies on that field being declared
    // earlier in the struct.
    explicit MainWindowControls(const QWidget &window)
        : logo(namedControl<ui::PictureBox>(window, "画板2"))
        , searchBox(namedControl<QFrame>(window, "外形框4"))
        , magnifier(namedControl<ui::PictureBox>(window, "图片框3"))
        , searchField(namedControl<QLineEdit>(window, "编辑框1"))
        , clearCross(namedControl<ui::PictureBox>(window, "画板4"))
        , seriesChoice(namedControl<ui::ComboBox>(window, "组合框1"))
        , audioChoice(namedControl<ui::ComboBox>(window, "组合框2"))
        , updatedTo(namedControl<QLabel>(window, "标签10"))
        , episodeCount(namedControl<QLabel>(window, "标签11"))
        , episodeUnit(namedControl<QLabel>(window, "标签12"))
        , pages(namedControl<QStackedWidget>(window, "高级选择夹1"))
        , tvPage(namedControl<QWidget>(window, "高级选择夹1_page0"))
        , moviePage(namedControl<QWidget>(window, "高级选择夹1_page1"))
        , numberHeading(namedControl<QLabel>(*tvPage, "标签2"))
        , titleHeading(namedControl<QLabel>(*tvPage, "标签3"))
        , tvList(namedControl<ui::EpisodeListView>(*tvPage, "超级列表框1"))
        , searchResults(namedControl<ui::EpisodeListView>(*tvPage, "超级列表框2"))
        , resultCount(namedControl<QLabel>(*tvPage, "标签8"))
        , noResultPicture(namedControl<ui::PictureBox>(*tvPage, "图片框1"))
        , thumbnail(namedControl<ui::PictureBox>(*tvPage, "画板1"))
        , detailBanner(namedControl<ui::PictureBox>(*tvPage, "图片框2"))
        , episodeHeading(namedControl<QLabel>(*tvPage, "标签4"))
        , episodeTitle(namedControl<QLabel>(*tvPage, "标签5"))
        , playButton(namedControl<QPushButton>(*tvPage, "超级按钮1"))
        , playPicture(namedControl<ui::PictureBox>(*tvPage, "画板5"))
        , previewTime(namedControl<QLabel>(*tvPage, "标签7"))
        , previewBar(namedControl<QProgressBar>(*tvPage, "进度条1"))
        , previewState(namedControl<QLabel>(*tvPage, "标签1"))
        , previewFrame(namedControl<ui::PictureBox>(*tvPage, "图片框4"))
        , previewPicture(namedControl<ui::PictureBox>(*tvPage, "画板3"))
        , previewPointer(namedControl<QLabel>(*tvPage, "透明标签1"))
        , movieFrame(namedControl<QFrame>(*moviePage, "外形框3"))
        , posterScrollBar(namedControl<QScrollBar>(*moviePage, "多功能条1"))
        , posterViewport(namedControl<QFrame>(*moviePage, "外形框2"))
        , posterSheet(namedControl<QFrame>(*moviePage, "外形框1"))
        ,
        // The wall's posters are copies of the template under the same names: the template is
        // the sheet's first child of that name.
        posterTemplate(namedControl<QFrame>(*posterSheet, "外形框_边框"))
        , posterTemplatePicture(namedControl<ui::PictureBox>(*posterTemplate, "图片框5"))
        , posterTemplateCaption(namedControl<QLabel>(*posterTemplate, "标签9"))
        , hoverOverlay(namedControl<ui::PictureBox>(window, "图片框6"))
        , hoverPlayButton(namedControl<QPushButton>(window, "按钮1")) {}

    ui::PictureBox *logo;
    QFrame *searchBox;
    ui::PictureBox *magnifier;
    QLineEdit *searchField;
    ui::PictureBox *clearCross;
    ui::ComboBox *seriesChoice;
    ui::ComboBox *audioChoice;
    QLabel *updatedTo;
    QLabel *episodeCount;
    QLabel *episodeUnit;
    QStackedWidget *pages;
    // Must stay declared before numberHeading and the other TV page fields, whose lookups start
    // from this page.
    QWidget *tvPage;
    // Must stay declared before movieFrame and the other movie page fields, whose lookups start
    // from this page.
    QWidget *moviePage;
    QLabel *numberHeading;
    QLabel *titleHeading;
    ui::EpisodeListView *tvList;
    ui::EpisodeListView *searchResults;
    QLabel *resultCount;
    ui::PictureBox *noResultPicture;
    ui::PictureBox *thumbnail;
    ui::PictureBox *detailBanner;
    QLabel *episodeHeading;
    QLabel *episodeTitle;
    QPushButton *playButton;
    ui::PictureBox *playPicture;
    QLabel *previewTime;
    QProgressBar *previewBar;
    QLabel *previewState;
    ui::PictureBox *previewFrame;
    ui::PictureBox *previewPicture;
    QLabel *previewPointer;
    QFrame *movieFrame;
    QScrollBar *posterScrollBar;
    QFrame *posterViewport;
    // Must stay declared before posterTemplate, which is searched only under this sheet.
    QFrame *posterSheet;
    QFrame *posterTemplate;
    ui::PictureBox *posterTemplatePicture;
    QLabel *posterTemplateCaption;
    // This field and hoverPlayButton are searched under the whole window, not under the movie
    // page.
    ui::PictureBox *hoverOverlay;
    QPushButton *hoverPlayButton;
};

// The controls of `window`, looked up now.
inline MainWindowControls controlsOf(const QWidget &window) {
    // Each call repeats every lookup, including the aborting checks.
    return MainWindowControls(window);
}

} // namespace app
