#pragma once
// The few controls of the window's own look: a rounded frame, a flat button and a thin progress bar,
// each painted in a handful of lines. A style sheet would draw the same shapes, but the first one in
// a process brings up the whole style-sheet machinery (its parser, a rule set per control, its
// painting code) and slows the start-up by more than the shapes cost.

#include <QColor>
#include <QFrame>
#include <QProgressBar>
#include <QPushButton>

namespace ui {

// Colours of one state of a flat control; an invalid colour is not drawn.
struct FlatColours {
    QColor text;
    QColor background;
    QColor border;
};

// A rounded rectangle: a 1-pixel border around a filled inside; children sit on it.
class RoundedFrame : public QFrame {
public:
    RoundedFrame(const FlatColours &colours, qreal radius, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    FlatColours colours_;
    qreal radius_;
};

// A push button drawn flat: rounded, its colours by state, its caption centred in its own font.
class FlatButton : public QPushButton {
public:
    struct Look {
        FlatColours normal;
        FlatColours hover; // under the mouse
        FlatColours pressed;
        FlatColours disabled;
        qreal radius = 4;
    };
    FlatButton(const QString &caption, const Look &look, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look look_;
};

// A progress bar as a rounded trough with the done part filled; it shows no text.
class FlatProgressBar : public QProgressBar {
public:
    FlatProgressBar(const FlatColours &trough, const QColor &chunk, qreal radius, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    FlatColours trough_;
    QColor chunk_;
    qreal radius_;
};

} // namespace ui
