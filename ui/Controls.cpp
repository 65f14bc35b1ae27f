#include "ui/Controls.h"

#include "text/Gbk.h"
#include "core/ProgramState.h"
#include "core/Threads.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>

namespace ui {
namespace {
constexpr const char *kTextColorProperty = "textColor";

// Runs `change` on the GUI thread with the control, if the control still exists.
template <typename F> void onControl(const ControlRef &control, F &&change) {
    core::runOnGui([&] {
        if (control)
            change(control.data());
    });
}

// Reads from the control on the GUI thread; `fallback` when the control is gone.
template <typename T, typename F> T readControl(const ControlRef &control, F &&read, T fallback = T{}) {
    return core::readOnGui<T>([&] { return control ? read(control.data()) : fallback; }, fallback);
}
} // namespace

void releaseHoverCapture(core::ProgramState &state) {
    if (QWidget *grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    state.hoverCapture = false;
}

bool isOutside(const QWidget *control, QPoint mouse) {
    const QPoint topLeft = control->mapToGlobal(QPoint(0, 0));
    return mouse.x() < topLeft.x() || mouse.x() > topLeft.x() + control->width() || mouse.y() < topLeft.y() ||
           mouse.y() > topLeft.y() + control->height();
}

QString toQString(std::string_view gbk) { return QString::fromStdString(text::gbkToUtf8(gbk)); }

std::string fromQString(const QString &text) { return text::utf8ToGbk(text.toStdString()); }

void setCaption(const ControlRef &control, std::string_view gbk) {
    const QString caption = toQString(gbk);
    onControl(control, [&](QWidget *c) {
        if (auto *label = qobject_cast<QLabel *>(c))
            label->setText(caption);
        else if (auto *edit = qobject_cast<QLineEdit *>(c))
            edit->setText(caption);
        else if (auto *button = qobject_cast<QAbstractButton *>(c))
            button->setText(caption);
        else if (auto *combo = qobject_cast<QComboBox *>(c))
            combo->setCurrentText(caption);
        else
            c->setWindowTitle(caption);
    });
}

std::string caption(const ControlRef &control) {
    return fromQString(readControl<QString>(control, [](QWidget *c) {
        if (auto *label = qobject_cast<QLabel *>(c))
            return label->text();
        if (auto *edit = qobject_cast<QLineEdit *>(c))
            return edit->text();
        if (auto *button = qobject_cast<QAbstractButton *>(c))
            return button->text();
        if (auto *combo = qobject_cast<QComboBox *>(c))
            return combo->currentText();
        return c->windowTitle();
    }));
}

void setVisible(const ControlRef &control, bool visible) {
    onControl(control, [&](QWidget *c) { c->setVisible(visible); });
}

bool isVisible(const ControlRef &control) {
    return readControl<bool>(control, [](QWidget *c) { return !c->isHidden(); });
}

void setDisabled(const ControlRef &control, bool disabled) {
    onControl(control, [&](QWidget *c) { c->setDisabled(disabled); });
}

bool isDisabled(const ControlRef &control) {
    return readControl<bool>(control, [](QWidget *c) { return !c->isEnabled(); });
}

QColor colorFromBgr(unsigned bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

void setTextColor(const ControlRef &control, unsigned bgr) {
    onControl(control, [&](QWidget *c) {
        c->setProperty(kTextColorProperty, bgr);
        QPalette palette = c->palette();
        palette.setColor(QPalette::Text, colorFromBgr(bgr));
        palette.setColor(QPalette::WindowText, colorFromBgr(bgr));
        palette.setColor(QPalette::ButtonText, colorFromBgr(bgr));
        c->setPalette(palette);
    });
}

unsigned textColor(const ControlRef &control) {
    return readControl<unsigned>(control, [](QWidget *c) { return c->property(kTextColorProperty).toUInt(); });
}

void giveFocus(const ControlRef &control) {
    onControl(control, [](QWidget *c) { c->setFocus(Qt::OtherFocusReason); });
}

QFont programFont() {
    QFont font;
#ifdef Q_OS_WIN
    font.setFamilies({QStringLiteral("Microsoft YaHei")});
#else
    // The first of the preferred faces this system has, named alone: with a second family named,
    // the font system asks fontconfig for a sorted list of fallback faces the first time each
    // script is shaped; with one, only when a character is missing from the face.
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        for (const QString &name : {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")})
            if (installed.contains(name))
                return name;
        return QString();
    }();
    if (!family.isEmpty())
        font.setFamilies({family});
    // These faces carry no hinting instructions, so hinting them means FreeType's auto-hinter
    // analysing every glyph as it is first shaped or drawn: much of the first paint's time. Drawn
    // unhinted they look the same at this size but for slightly softer edges.
    font.setHintingPreference(QFont::PreferNoHinting);
#endif
    font.setPointSize(9);
    return font;
}

} // namespace ui
