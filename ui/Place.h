#pragma once
// Controls are built as their forms lay them out: each at its form position, under its form name
// as object name (so tests and a running program find it by that name).

#include <QString>
#include <QWidget>

namespace ui {

// Names the control `name` and puts it at (left, top) with the given size in its parent.
template <typename W> W *place(W *widget, const char *name, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromUtf8(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

} // namespace ui
