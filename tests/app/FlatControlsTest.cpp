// The window's painted shapes: the progress bar fills the part of its trough its value stands for,
// and the flat button takes the colours of its state (checked on the pixels of a grab).

#include "ui/FlatControls.h"

#include <QEnterEvent>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QColor kTrough(0xee, 0xf2, 0xf7), kEdge(0xc9, 0xd3, 0xdf), kChunk(0x3d, 0x8e, 0xe0);

TEST(FlatProgressBar, FillsThePartItsValueStandsFor) {
    struct Case {
        int minimum, maximum, value;
        int filledColumns; // of the 100 inside the border
    };
    const Case cases[] = {
        {0, 1, 0, 0}, {0, 1000, 1, 0}, {0, 4, 1, 25}, {0, 4, 4, 100}, {10, 20, 15, 50}, {0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        ui::FlatProgressBar bar({{}, kTrough, kEdge}, kChunk, 3);
        bar.resize(102, 13);
        bar.setRange(c.minimum, c.maximum);
        bar.setValue(c.value);
        const QImage shot = bar.grab().toImage();
        int filled = 0;
        for (int x = 1; x <= 100; ++x)
            filled += shot.pixelColor(x, 6) == kChunk;
        EXPECT_NEAR(filled, c.filledColumns, 1) << c.minimum << ".." << c.maximum << " at " << c.value;
        EXPECT_EQ(shot.pixelColor(51, 0), kEdge);
        if (c.filledColumns < 99) {
            EXPECT_EQ(shot.pixelColor(99, 6), kTrough);
        }
    }
}

TEST(FlatButton, TakesTheColoursOfItsState) {
    const ui::FlatButton::Look look = {
        .normal = {Qt::white, QColor(0x3d, 0x8e, 0xe0), {}},
        .hover = {Qt::white, QColor(0x5a, 0xa2, 0xea), {}},
        .pressed = {Qt::white, QColor(0x2f, 0x77, 0xc2), {}},
        .disabled = {Qt::gray, QColor(0xc8, 0xc8, 0xc8), {}},
    };
    ui::FlatButton button(QStringLiteral("播放"), look);
    button.resize(92, 31);
    const QPoint edge(6, 15); // inside the rounded corners, left of the caption
    EXPECT_EQ(button.grab().toImage().pixelColor(edge), look.normal.background);

    button.setAttribute(Qt::WA_UnderMouse, true);
    EXPECT_EQ(button.grab().toImage().pixelColor(edge), look.hover.background);
    button.setDown(true);
    EXPECT_EQ(button.grab().toImage().pixelColor(edge), look.pressed.background);
    button.setDown(false);
    button.setEnabled(false);
    EXPECT_EQ(button.grab().toImage().pixelColor(edge), look.disabled.background);
}

} // namespace
