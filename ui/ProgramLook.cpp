#include "ui/ProgramLook.h"

#include "ui/Controls.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>

namespace ui {
namespace {

// A chevron pointing right (or down), the overflow button's usual mark. Drawn when the button is
// first shown, at the size it is shown at: the menu bar asks for the icon as it is made, and most
// windows are wide enough never to show the button.
class ChevronIconEngine : public QIconEngine {
public:
    ChevronIconEngine(bool down, const QColor &colour) : down_(down), colour_(colour) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.topLeft());
        painter->scale(rect.width() / 16.0, rect.height() / 16.0);
        if (down_) {
            painter->translate(16, 0);
            painter->rotate(90);
        }
        QPainterPath path;
        for (const qreal x : {4.0, 9.0}) {
            path.moveTo(x, 4);
            path.lineTo(x + 3.5, 8);
            path.lineTo(x, 12);
        }
        painter->setPen(QPen(colour_, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(path);
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }

    QIconEngine *clone() const override { return new ChevronIconEngine(down_, colour_); }

private:
    bool down_;
    QColor colour_;
};

QIcon chevronIcon(bool down, const QColor &colour) { return QIcon(new ChevronIconEngine(down, colour)); }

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
