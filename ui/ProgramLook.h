#pragma once
// The program's look, set once on the application before its first window: the program font and
// the program style.

#include <QProxyStyle>

namespace ui {

// The platform's style, except for the few standard icons that style would read from files: read
// that way, Qt loads and asks every installed image plug-in what the file is, which costs start-up
// far more than the icon itself. The menu bar's overflow button asks for one as it is made.
class ProgramStyle : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap icon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
};

// Sets the program font and style on the application. GUI thread, before any window.
void useProgramLook();

} // namespace ui
