/*
 * Builds the fixed-size modal "关于" dialog: the compiled-in about.jpg at its natural size on the
 * left 120 pixels, and a word-wrapped plain-text label beside it, both on white.
 */
#include "app/AboutWindow.h"

#include "app/Pictures.h"

namespace app {

AboutWindow::AboutWindow(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutWindow"));
    setWindowTitle(QStringLiteral("关于"));
    setModal(true);
    move(50, 50);
    setFixedSize(462, 280);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);
    setAutoFillBackground(true);

    picture = new ui::PictureBox(this, ui::PictureBox::Fit::Natural);
    picture->setObjectName(QStringLiteral("图片框1"));
    picture->setGeometry(0, 0, 120, 248);
    picture->setBackgroundPicture(pictureBytes("about.jpg"));

    words = new QLabel(this);
    words->setObjectName(QStringLiteral("标签1"));
    // Starts where the picture ends (x = 120) and runs 336 pixels to 456, inside the dialog's
    // 462-pixel width.
    words->setGeometry(120, 0, 336, 248);
    words->setTextFormat(Qt::PlainText);
    words->setWordWrap(true);
    words->setContentsMargins(16, 0, 12, 0);
    words->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The label is top-aligned, so the leading newlines push the text three lines down.
    words->setText(QStringLiteral("\n\n\n本软件永久免费，无病毒、无后门，欢迎自由传播。\n\n"
                                  "制作本软件只为服务广大岚影迷，不以任何盈利为目的。"));
}

} // namespace app
