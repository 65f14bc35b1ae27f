#pragma once
// "关于": a picture and a few words about the program, shown modally.

#include "ui/PictureBox.h"

#include <QDialog>
#include <QLabel>

namespace app {

class AboutWindow : public QDialog {
    Q_OBJECT
public:
    explicit AboutWindow(QWidget *parent = nullptr);

    ui::PictureBox *picture; // 图片框1
    QLabel *words;           // 标签1
};

} // namespace app
