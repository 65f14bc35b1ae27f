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

// Only the program's own controls: the picture boxes (pictures by default) and the frames given a
// role. Qt answers for every other control. The class name Qt asks with is decided first: Qt also
// asks about objects that are being taken apart, which must not be touched.
QAccessibleInterface *spokenControl(const QString &className, QObject *object) {
    if (!object)
        return nullptr;
    if (className == QLatin1String(PictureBox::staticMetaObject.className()))
        return new SpokenControl(static_cast<PictureBox *>(object));
    if (className == QLatin1String("QFrame") && object->property(kRoleProperty).isValid())
        return new SpokenControl(static_cast<QWidget *>(object));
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
