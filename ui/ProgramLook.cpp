#include "ui/ProgramLook.h"

#include "ui/Controls.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>

namespace ui {
namespace {

// A chevron pointing right (or down), the overflow button's usual mark.
QIcon chevronIcon(bool down, const QColor &colour) {
    QIcon icon;
    for (const int side : {16, 32}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(side / 16.0, side / 16.0);
        if (down) {
            painter.translate(16, 0);
            painter.rotate(90);
        }
        QPainterPath path;
        for (const qreal x : {4.0, 9.0}) {
            path.moveTo(x, 4);
            path.lineTo(x + 3.5, 8);
            path.lineTo(x, 12);
        }
        painter.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

QIcon ProgramStyle::standardIcon(StandardPixmap icon, const QStyleOption *option, const QWidget *widget) const {
    if (icon == SP_ToolBarHorizontalExtensionButton || icon == SP_ToolBarVerticalExtensionButton) {
        const QPalette palette = option ? option->palette : QApplication::palette();
        return chevronIcon(icon == SP_ToolBarVerticalExtensionButton, palette.color(QPalette::ButtonText));
    }
    return QProxyStyle::standardIcon(icon, option, widget);
}

void useProgramLook() {
    QApplication::setFont(programFont());
    QApplication::setStyle(new ProgramStyle);
}

} // namespace ui
