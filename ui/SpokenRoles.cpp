#include "ui/SpokenRoles.h"

#include "ui/PictureBox.h"

#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace ui {
namespace {

constexpr const char *kRoleProperty = "lanyingmiSpokenRole";

// The role is read from the control each time: a screen reader may have asked about the control
// before it was given its role.
QAccessible::Role spokenRole(const QWidget *control) {
    const QVariant role = control->property(kRoleProperty);
    return role.isValid() ? static_cast<QAccessible::Role>(role.toInt()) : QAccessible::Graphic;
}

class SpokenControl : public QAccessibleWidget {
public:
    explicit SpokenControl(QWidget *control) : QAccessibleWidget(control) {}

    QAccessible::Role role() const override { return spokenRole(widget()); }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (pressable())
            names.prepend(pressAction());
        return names;
    }
    void doAction(const QString &action) override {
        if (action == pressAction() && pressable()) {
            auto *picture = static_cast<PictureBox *>(widget());
            emit picture->leftButtonReleased(picture->rect().center());
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    bool pressable() const { return role() == QAccessible::Button && qobject_cast<PictureBox *>(widget()); }
};

// Only the program's own controls: those given a role, and the picture boxes (pictures by
// default). Qt answers for every other control.
QAccessibleInterface *spokenControl(const QString &, QObject *object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *control = static_cast<QWidget *>(object);
    if (control->property(kRoleProperty).isValid() || qobject_cast<PictureBox *>(control))
        return new SpokenControl(control);
    return nullptr;
}

} // namespace

void installSpokenRoles() {
    static const bool installed = [] {
        QAccessible::installFactory(spokenControl);
        return true;
    }();
    (void)installed;
}

void setSpokenRole(QWidget *control, QAccessible::Role role) {
    installSpokenRoles();
    control->setProperty(kRoleProperty, static_cast<int>(role));
}

} // namespace ui
