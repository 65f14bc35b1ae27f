// The program on a screen scaled by 2: pictures keep every pixel of their detail that the screen
// can show, and no caption of the main window is cut or elided. The whole test program runs with
// QT_SCALE_FACTOR=2, set before its application object is made.

#include "MainWindowFixture.h"

#include "ui/PictureBox.h"
#include "ui/PngControl.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

namespace {

[[maybe_unused]] const bool scaledByTwo = [] {
    qputenv("QT_SCALE_FACTOR", "2");
    return true;
}();

// Single-pixel detail in four colours: any smoothing or a round trip through half the size
// mixes neighbours and changes nearly every pixel.
QImage finePattern(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(255, 255, 255), qRgb(0, 160, 0)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, colours[(x + 2 * y) % 4]);
    return image;
}

// The share of pixels of `grab` that differ from `source` by more than a rounding step.
double changedShare(const QImage &grab, const QImage &source) {
    if (grab.size() != source.size())
        return 1;
    int changed = 0;
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            const QRgb a = grab.pixel(x, y), b = source.pixel(x, y);
            changed += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 6;
        }
    return static_cast<double>(changed) / (source.width() * source.height());
}

TEST(Scale, ScreenIsScaledByTwo) { EXPECT_EQ(qApp->devicePixelRatio(), 2.0); }

TEST(Scale, PictureControlsDrawEveryPixelOfAPictureTwiceTheirSize) {
    // A 120 x 80 control shows a 240 x 160 picture stretched over it: on this screen that is one
    // picture pixel per screen pixel.
    const QImage source = finePattern(240, 160);
    QWidget window;
    window.resize(300, 200);

    auto *canvas = new ui::PictureBox(&window, ui::PictureBox::Fit::Stretch);
    canvas->setGeometry(0, 0, 120, 80);
    canvas->setBackgroundPicture(QPixmap::fromImage(source));

    auto *pngBox = new QWidget(&window);
    pngBox->setGeometry(150, 0, 120, 80);
    ui::PngPictureBox binding;
    binding.attach(pngBox);
    binding.setBackType(ui::PngStretch);
    binding.setImage(source);

    window.show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return window.isVisible(); }));
    for (QWidget *control : {static_cast<QWidget *>(canvas), pngBox}) {
        const QPixmap grab = control->grab();
        EXPECT_EQ(grab.devicePixelRatio(), 2.0);
        EXPECT_LT(changedShare(grab.toImage().convertToFormat(QImage::Format_ARGB32), source), 0.01)
            << control->metaObject()->className();
    }
}

// Captions that must show whole: labels (wrapped ones within their height), buttons, check boxes,
// the choices' texts.
struct Caption {
    QWidget *control;
    QString text;
    QRect room; // where the text goes
    bool wraps;
};

std::vector<Caption> captionsOf(QWidget *window) {
    std::vector<Caption> captions;
    for (QLabel *label : window->findChildren<QLabel *>()) {
        if (label->text().isEmpty() || label->textFormat() == Qt::RichText || !label->isVisibleTo(window))
            continue;
        const int margin = label->margin();
        captions.push_back({label, label->text(), label->contentsRect().adjusted(margin, margin, -margin, -margin),
                            label->wordWrap()});
    }
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        if (button->text().isEmpty() || !button->isVisibleTo(window))
            continue;
        const QStyle *style = button->style();
        QRect room = button->rect();
        if (qobject_cast<QCheckBox *>(button))
            room.setLeft(style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, button) +
                         style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, button));
        else
            room = room.marginsRemoved(QMargins() + style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button));
        captions.push_back({button, button->text(), room, false});
    }
    for (QComboBox *choice : window->findChildren<QComboBox *>()) {
        if (!choice->isVisibleTo(window))
            continue;
        QStyleOptionComboBox option;
        option.initFrom(choice);
        const QRect field =
            choice->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, choice);
        for (int i = 0; i < choice->count(); ++i)
            captions.push_back({choice, choice->itemText(i), field, false});
    }
    return captions;
}

TEST_F(MainWindowTest, NoCaptionIsCutOnEitherPage) {
    for (const int page : {0, 1}) {
        controls().pages->setCurrentIndex(page);
        ASSERT_TRUE(testsupport::waitForWorkers());
        const std::vector<Caption> captions = captionsOf(window->centralWidget());
        EXPECT_GE(captions.size(), 10u);
        for (const Caption &caption : captions) {
            const QFontMetrics metrics = caption.control->fontMetrics();
            const std::string where =
                (caption.control->objectName() + QStringLiteral(" \"") + caption.text + '"').toStdString();
            if (caption.wraps) {
                const QRect needed = metrics.boundingRect(QRect(0, 0, caption.room.width(), 10000),
                                                          Qt::TextWordWrap, caption.text);
                EXPECT_LE(needed.height(), caption.room.height()) << where;
            } else {
                EXPECT_LE(metrics.horizontalAdvance(caption.text), caption.room.width()) << where;
                EXPECT_LE(metrics.height(), caption.room.height()) << where;
            }
        }
    }
}

} // namespace
