/*
 * Draws picture boxes and picture buttons through one shared event filter instead of subclasses.
 * bindWindow installs the PngPainter singleton, and every setting is read back from the control's
 * dynamic properties at each event. For a control whose type property is 2 or 3, the filter
 * replaces each paint with the picture chosen by shownPicture and placed by pngDrawRect. For type
 * 3 it also moves the draw state between 0 normal, 1 hover, 2 pressed and 3 disabled. The objects
 * hold only a QPointer, so once the control is deleted their calls do nothing.
 */
#include "ui/PngControl.h"

#include "imaging/ImageOps.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <cmath>

namespace ui {
namespace {

constexpr int kPictureBoxType = 2;
constexpr int kButtonType = 3;
const QString kPictureBoxText = QStringLiteral("琉光真彩控件.图片框");

int intProperty(const QWidget *control, const char *name) { return control->property(name).toInt(); }

QImage imageProperty(const QWidget *control, const char *name) { return control->property(name).value<QImage>(); }

// The picture a control shows now: a picture box its picture; a button the picture of its state,
// the normal one when that state has none.
QImage shownPicture(const QWidget *control) {
    if (intProperty(control, kPngTypeProperty) == kPictureBoxType)
        return imageProperty(control, kPngBackImageProperty);
    // The array is indexed by draw state. State 0 and any state outside 1 to 3 skip the lookup and
    // take the normal picture.
    const char *byState[] = {kPngNormalImageProperty, kPngHoverImageProperty, kPngDownImageProperty,
                             kPngDisabledImageProperty};
    const int state = intProperty(control, kPngDrawStateProperty);
    // For example, state 1 with no hover picture gives a null image, which then falls back to the
    // normal picture.
    QImage picture = state >= 1 && state <= 3 ? imageProperty(control, byState[state]) : QImage();
    return picture.isNull() ? imageProperty(control, kPngNormalImageProperty) : picture;
}

void setState(QWidget *button, int state) {
    // Repaints only on a real change, because with mouse tracking on, MouseMove arrives at every
    // move.
    if (intProperty(button, kPngDrawStateProperty) != state) {
        button->setProperty(kPngDrawStateProperty, state);
        button->update();
    }
}

// Draws every bound control and moves the buttons through their states. One filter serves all.
class PngPainter : public QObject {
public:
    using QObject::QObject;

    static PngPainter *instance() {
        // The QPointer becomes null if the painter is deleted with qApp, so a later call builds a
        // new one.
        static QPointer<PngPainter> painter;
        if (!painter)
            painter = new PngPainter(qApp);
        return painter;
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        auto *control = qobject_cast<QWidget *>(watched);
        // Non-widgets, and widgets without the type property (read as 0), pass through untouched.
        const int type = control ? intProperty(control, kPngTypeProperty) : 0;
        if (type != kPictureBoxType && type != kButtonType)
            return QObject::eventFilter(watched, event);
        if (event->type() == QEvent::Paint) {
            paint(control);
            return true; // the control's own look is replaced by the picture
        }
        // Other events are only observed and never consumed, so the button still handles its own
        // clicks and focus.
        if (type == kButtonType)
            followButton(control, event);
        return QObject::eventFilter(watched, event);
    }

private:
    static void paint(QWidget *control) {
        const QImage picture = shownPicture(control);
        // With no picture the control draws nothing and shows what lies behind, because its own
        // painting is still suppressed.
        if (picture.isNull())
            return;
        QPainter painter(control);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(pngDrawRect(picture.size(), control->size(), intProperty(control, kPngBackTypeProperty)),
                          picture);
    }

    static void followButton(QWidget *button, QEvent *event) {
        const int state = intProperty(button, kPngDrawStateProperty);
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::MouseMove:
            // A pressed button keeps state 2 while the mouse moves, and a disabled one keeps state
            // 3.
            if (state != 1 && state != 2 && button->isEnabled())
                setState(button, 1);
            break;
        case QEvent::Leave:
            if (button->isEnabled())
                setState(button, 0);
            break;
        case QEvent::MouseButtonPress:
            setState(button, 2);
            break;
        case QEvent::MouseButtonRelease:
            // Returns to hover only if the press happened here and the cursor is still inside at
            // release. Dragging off before releasing gives 0.
            setState(button, state == 2 && button->rect().contains(button->mapFromGlobal(QCursor::pos())) ? 1 : 0);
            break;
        case QEvent::FocusIn:
            button->setProperty(kPngFocusProperty, 1);
            if (state == 2)
                setState(button, 1);
            break;
        case QEvent::FocusOut:
            button->setProperty(kPngFocusProperty, 0);
            if (state == 1)
                setState(button, 0);
            break;
        case QEvent::EnabledChange:
            // Enabling resets the state to normal even under the mouse, and the next move brings
            // hover back.
            setState(button, button->isEnabled() ? 0 : 3);
            break;
        default:
            break;
        }
    }
};

} // namespace

// Example in mode 2: a 400×300 picture in a 200×200 control is cut to width 200 and height
// 300·200/400 = 150. 150 fits the height, so the result is (0, 25, 200, 150). A picture smaller
// than the control keeps its size and is only centred.
QRect pngDrawRect(QSize picture, QSize control, int mode) {
    if (mode == PngStretch)
        return QRect(QPoint(0, 0), control);
    if (mode != PngFit)
        return QRect(QPoint(0, 0), picture);
    // Fit without enlarging: first to the width, then to the height, centred.
    int width = picture.width(), height = picture.height();
    if (width > control.width()) {
        // Truncation rounds down, so a fitted side never exceeds the control.
        height = static_cast<int>(std::trunc(static_cast<double>(height) * control.width() / width));
        width = control.width();
    }
    if (height > control.height()) {
        width = static_cast<int>(std::trunc(static_cast<double>(width) * control.height() / height));
        height = control.height();
    }
    // Integer division puts an odd leftover pixel at the right or bottom. For example, width 200
    // in 201 gives x = 0.
    return QRect((control.width() - width) / 2, (control.height() - height) / 2, width, height);
}

bool PngControl::bindWindow(QWidget *control) {
    if (!control)
        return false;
    control_ = control;
    // The control paints no background of its own: its parent's painting shows through.
    control->setAutoFillBackground(false);
    control->setAttribute(Qt::WA_NoSystemBackground);
    control->setAttribute(Qt::WA_OpaquePaintEvent, false);
    control->installEventFilter(PngPainter::instance());
    return true;
}

void PngControl::setProperty(const char *name, const QVariant &value) {
    if (control_)
        control_->setProperty(name, value);
}

QVariant PngControl::getProperty(const char *name) const {
    const QVariant value = control_ ? control_->property(name) : QVariant();
    // An absent property is an invalid QVariant and is returned as 0, so callers can read numbers
    // without checking.
    return value.isValid() ? value : QVariant(0);
}

void PngControl::setToolTip(const QString &text, int) {
    if (!control_)
        return;
    // Qt keeps one tooltip window for every control; the control's text is its tool.
    control_->setToolTip(text);
    control_->setProperty(kPngToolTipProperty, 1);
}

void PngControl::moveWindow(std::optional<int> left, std::optional<int> top, std::optional<int> width,
                            std::optional<int> height, bool noRedraw) {
    if (!control_)
        return;
    const QRect now = control_->geometry();
    // For example, moveWindow({}, {}, 50) keeps the position and height and sets the width to 50.
    const QRect wanted(left.value_or(now.x()), top.value_or(now.y()), width.value_or(now.width()),
                       height.value_or(now.height()));
    // Updates are off only during setGeometry. Turning them back on makes Qt schedule a repaint of
    // the control.
    if (noRedraw)
        control_->setUpdatesEnabled(false);
    control_->setGeometry(wanted);
    if (noRedraw)
        control_->setUpdatesEnabled(true);
}

void PngControl::invalidate() {
    if (control_)
        control_->update();
}

QWidget *PngPictureBox::create(QWidget *parent, int left, int top, int width, int height) {
    // The QLabel's text is never drawn, because the filter replaces all painting of a type-2
    // control.
    auto *box = new QLabel(kPictureBoxText, parent);
    box->setGeometry(left, top, width, height);
    box->show();
    // Binds and sets the type only; the picture comes later through setImage.
    attach(box);
    return box;
}

bool PngPictureBox::attach(QWidget *control, const QImage &picture) {
    if (!bindWindow(control))
        return false;
    control->setProperty(kPngTypeProperty, kPictureBoxType);
    control->setWindowTitle(kPictureBoxText);
    if (!picture.isNull())
        setImage(picture);
    return true;
}

void PngPictureBox::setImage(const QImage &picture) {
    setProperty(kPngBackImageProperty, picture);
    invalidate();
}

// Bytes that decode to a null image store a null picture, and the box then draws nothing.
void PngPictureBox::setImageBytes(const std::string &bytes) { setImage(imaging::loadImageFrame(bytes)); }

void PngPictureBox::setBackType(int mode) { setProperty(kPngBackTypeProperty, mode); }

QWidget *PngButton::create(QWidget *parent, int left, int top, int width, int height, const QString &caption) {
    auto *button = new QPushButton(caption, parent);
    button->setGeometry(left, top, width, height);
    button->show();
    attach(button);
    return button;
}

bool PngButton::attach(QAbstractButton *button, const QImage &normal) {
    if (!bindWindow(button))
        return false;
    button->setProperty(kPngTypeProperty, kButtonType);
    // Mouse tracking sends MouseMove without a pressed button, so hover is noticed while the
    // pointer moves inside.
    button->setMouseTracking(true);
    if (!normal.isNull())
        button->setProperty(kPngNormalImageProperty, normal);
    // Repaints with the new type even when no picture was given.
    invalidate();
    return true;
}

void PngButton::setStateImages(const QImage &normal, const QImage &hover, const QImage &down, const QImage &disabled) {
    const std::pair<const char *, const QImage *> pictures[] = {{kPngNormalImageProperty, &normal},
                                                                 {kPngHoverImageProperty, &hover},
                                                                 {kPngDownImageProperty, &down},
                                                                 {kPngDisabledImageProperty, &disabled}};
    // Null images are skipped, so a call with only a hover picture leaves the earlier normal
    // picture in place.
    for (const auto &[name, picture] : pictures)
        if (!picture->isNull())
            setProperty(name, *picture);
}

void PngButton::setStateImageBytes(const std::string &normal, const std::string &hover, const std::string &down,
                                   const std::string &disabled) {
    // A string that decodes to a null image keeps that state's earlier picture, because
    // setStateImages skips null images.
    setStateImages(imaging::loadImageFrame(normal), imaging::loadImageFrame(hover), imaging::loadImageFrame(down),
                   imaging::loadImageFrame(disabled));
}

void PngButton::setBackType(int mode) { setProperty(kPngBackTypeProperty, mode); }

} // namespace ui
