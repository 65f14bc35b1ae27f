#pragma once
// Building the program's forms: controls placed at their form positions under their form names,
// labels that show their texts as plain text, and the client size of a form of a given outer size.

#include "ui/Place.h"

#include <QLabel>
#include <QPushButton>
#include <QSize>
#include <QString>

namespace ui {

// A label that draws its text directly even while it holds the keyboard focus. QLabel builds a
// text document for a label that takes the focus (and for any that could) and from then on lays
// it out again at each paint after a new text; the main window parks the focus on the slide
// preview's time label, whose text changes at every move of the mouse over the bar.
class PlainLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void focusInEvent(QFocusEvent *event) override { QWidget::focusInEvent(event); }
    void focusOutEvent(QFocusEvent *event) override { QWidget::focusOutEvent(event); }
};

// A label whose text is never read as markup: texts from the network show as they are.
inline QLabel *plainLabel(QWidget *parent, const char *name, int l, int t, int w, int h, const QString &text) {
    auto *label = place(new PlainLabel(text, parent), name, l, t, w, h);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A button of a form. Buttons never act on the Enter key of another control.
inline QPushButton *formButton(QWidget *parent, const char *name, int l, int t, int w, int h, const QString &text) {
    auto *button = place(new QPushButton(text, parent), name, l, t, w, h);
    button->setAutoDefault(false);
    return button;
}

// A form's size is its outer size, frame and caption included; controls are placed in its client
// area, which is this much smaller.
inline QSize clientSizeOf(int formWidth, int formHeight) { return {formWidth - 6, formHeight - 37}; }

} // namespace ui
