#include "ui/Controls.h"

#include "core/ProgramState.h"

#include <QApplication>
#include <QFontDatabase>

namespace ui {
namespace {
constexpr const char *kTextColorProperty = "textColor";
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

QColor colorFromBgr(unsigned bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

void setTextColor(QWidget *control, unsigned bgr) {
    control->setProperty(kTextColorProperty, bgr);
    QPalette palette = control->palette();
    palette.setColor(QPalette::Text, colorFromBgr(bgr));
    palette.setColor(QPalette::WindowText, colorFromBgr(bgr));
    palette.setColor(QPalette::ButtonText, colorFromBgr(bgr));
    control->setPalette(palette);
}

unsigned textColor(const QWidget *control) { return control->property(kTextColorProperty).toUInt(); }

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
