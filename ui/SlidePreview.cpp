#include "ui/SlidePreview.h"

#include "imaging/PreviewFrames.h"
#include "net/HttpRequest.h"
#include "net/Services.h"
#include "ui/Controls.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace ui {
namespace {

// Sprite sheets fetched at the same time: enough to keep the wait for answers short (the usual ten
// sheets come in two rounds), few enough for the image host.
constexpr int kSheetsAtOnce = 5;

// Cuts the sheets of one load as they arrive, each on a worker of its own, so that every core cuts
// while the network brings the next ones.
class SheetCutter {
public:
    explicit SheetCutter(int frames) : sheets_(frames), sheetsWanted_(sheets_.sheetsWanted()) {}
    // The workers use this object until their cut is handed over.
    ~SheetCutter() { waitForCuts(); }
    SheetCutter(const SheetCutter &) = delete;
    SheetCutter &operator=(const SheetCutter &) = delete;

    int sheetsWanted() const { return sheetsWanted_; }

    // Starts cutting sheet `sheet` unless its frames can no longer be shown; answers whether the
    // outcome of the load is still open.
    bool add(int sheet, std::string bytes) {
        {
            std::lock_guard lock(mutex_);
            if (!sheets_.wanted(sheet))
                return !sheets_.decided();
            ++cutting_;
        }
        core::startWorker([this, sheet, bytes = std::move(bytes), frames = sheets_.frames()] {
            imaging::PreviewSheets::SheetFrames cut = imaging::PreviewSheets::cutSheet(bytes, sheet, frames);
            std::lock_guard lock(mutex_);
            sheets_.put(sheet, std::move(cut));
            --cutting_;
            cutDone_.notify_all();
        });
        std::lock_guard lock(mutex_);
        return !sheets_.decided();
    }

    // Once every cut started has ended.
    imaging::PreviewTiles take() {
        waitForCuts();
        std::lock_guard lock(mutex_);
        return sheets_.take();
    }

private:
    void waitForCuts() {
        std::unique_lock lock(mutex_);
        cutDone_.wait(lock, [this] { return cutting_ == 0; });
    }

    std::mutex mutex_;
    std::condition_variable cutDone_;
    int cutting_ = 0;
    imaging::PreviewSheets sheets_;
    const int sheetsWanted_;
};

} // namespace

SlidePreview::SlidePreview(const SlidePreviewControls &controls, core::ProgramState &state, QObject *parent)
    : QObject(parent), c_(controls), state_(state) {
    // The bar follows the mouse without a button held; a disabled bar is not hovered (see
    // eventFilter), so the filter watches it whatever its state.
    c_.bar->setMouseTracking(true);
    c_.bar->installEventFilter(this);
    c_.picture->setMouseTracking(true);
    connect(c_.picture, &PictureBox::mouseMoved, this, &SlidePreview::onPictureMouseMoved);

    // The frame is a dark border two pixels wide around the picture, with a triangle beneath.
    const QColor border(0x3a, 0x46, 0x57);
    QPalette framePalette = c_.frame->palette();
    framePalette.setColor(QPalette::Window, border);
    c_.frame->setPalette(framePalette);
    c_.frame->setAutoFillBackground(true);
    c_.pointer->setText(QStringLiteral("\u25BC"));
    c_.pointer->setAlignment(Qt::AlignCenter);
    QFont small = c_.pointer->font();
    small.setPixelSize(14);
    c_.pointer->setFont(small);
    QPalette pointerPalette = c_.pointer->palette();
    pointerPalette.setColor(QPalette::WindowText, border);
    c_.pointer->setPalette(pointerPalette);
}

void SlidePreview::startLoader(const std::string &pptvId) {
    loads_.start([self = QPointer<SlidePreview>(this), pptvId] { load(self, pptvId); });
}

void SlidePreview::load(const QPointer<SlidePreview> &self, const std::string &pptvId) {
    bool alive = false;
    core::runOnGui([&] {
        if (!self)
            return;
        alive = true;
        self->c_.stateLabel->setText(QStringLiteral("正在加载"));
        setTextColor(self->c_.stateLabel, kPreviewLoadingColor);
    });
    if (!alive)
        return;

    const net::PageResult page =
        net::httpRequest(std::string(net::kPptvPageAddress) + imaging::showPagePath(pptvId));
    const imaging::ShowPageInfo info = imaging::parseShowPage(page.ok() ? page.utf8Text() : std::string());
    const int frames = imaging::frameCount(info.duration);
    core::runOnGui([&] {
        // A bar cannot hold position 1 with a maximum below 1; such a load fails anyway and the
        // bar keeps the range the click gave it.
        if (self && frames >= 1)
            self->c_.bar->setRange(0, frames);
    });

    // The sheets come a few at a time over kept connections, each cut as it arrives. Once the
    // outcome is known (every sheet in, or one failed with all before it in) the rest are dropped.
    SheetCutter sheets(frames);
    std::vector<std::string> addresses;
    for (int n = 0; n < sheets.sheetsWanted(); ++n)
        addresses.push_back(std::string(net::kPptvImageAddress) + imaging::spriteSheetPath(info.spriteId, n));
    net::httpRequestMany(
        addresses, kSheetsAtOnce,
        [&sheets](std::size_t n, net::PageResult sheet) {
            return sheets.add(static_cast<int>(n), sheet.ok() ? std::move(sheet.body) : std::string());
        },
        [] { return core::shuttingDown(); });
    imaging::PreviewTiles cut = sheets.take();
    const bool success = frames > 0 && cut.tiles.size() == static_cast<size_t>(frames);
    auto tiles = std::make_shared<const std::vector<std::string>>(std::move(cut.tiles));

    core::runOnGui([&] {
        if (!self)
            return;
        const SlidePreviewControls &c = self->c_;
        // Frames and maximum are replaced together, here on the GUI thread where the mouse
        // handler reads them.
        self->tiles_ = tiles;
        self->tilesMaximum_ = frames;
        if (success) {
            const int tileWidth = static_cast<int>(cut.tileWidth), tileHeight = static_cast<int>(cut.tileHeight);
            c.frame->setGeometry(c.frame->x(), static_cast<int>(c.bar->y() - cut.tileHeight - 12),
                                 static_cast<int>(cut.tileWidth + 4), static_cast<int>(cut.tileHeight + 4));
            c.picture->setGeometry(2, 2, tileWidth, tileHeight);
            c.pointer->setGeometry(c.frame->x(), c.frame->y() + c.frame->height() - 2, c.frame->width(),
                                   c.pointer->height());
            c.stateLabel->setText(QString::fromStdString(imaging::timeText(info.duration)));
            setTextColor(c.stateLabel, kPreviewReadyColor);
            c.bar->setEnabled(true);
            self->ready_ = true;
        } else {
            c.stateLabel->setText(QStringLiteral("加载失败"));
            c.bar->setValue(1);
            c.bar->setEnabled(false);
            self->ready_ = false;
        }
    });
}

void SlidePreview::showBox(bool shown) {
    c_.frame->setVisible(shown);
    c_.picture->setVisible(shown);
    c_.pointer->setVisible(shown);
    if (shown) {
        c_.frame->raise();
        c_.pointer->raise();
    }
}

void SlidePreview::onBarMouseMoved(QPoint globalPosition) {
    QProgressBar *bar = c_.bar;
    const bool outside = isOutside(bar, globalPosition);
    if (state_.hoverCapture) {
        if (outside) {
            releaseHoverCapture(state_);
            showBox(false);
        }
    } else {
        bar->grabMouse();
        state_.hoverCapture = true;
        if (ready_)
            showBox(true);
    }
    if (!ready_)
        return;
    const int x = globalPosition.x() - c_.clientArea->mapToGlobal(QPoint(0, 0)).x();
    const int k = imaging::frameAt(tilesMaximum_, bar->width(), x, bar->x());
    c_.timeLabel->setText(QString::fromStdString(imaging::timeText(static_cast<long long>(k) * imaging::kSecondsPerFrame)));
    bar->setValue(k);
    // Centred over the mouse, but kept whole inside the window near either end of the bar.
    const int parentLeft = c_.frame->parentWidget()->mapTo(c_.clientArea, QPoint(0, 0)).x();
    const int centred = static_cast<int>(std::trunc(x - c_.frame->width() / 2.0 - 4));
    c_.frame->move(std::clamp(centred, -parentLeft, c_.clientArea->width() - c_.frame->width() - parentLeft),
                   c_.frame->y());
    const bool held = k >= 1 && static_cast<size_t>(k) <= tiles_->size();
    c_.picture->setBackgroundPicture(held ? (*tiles_)[static_cast<size_t>(k) - 1] : std::string());
    c_.pointer->move(c_.frame->x() + 4, c_.pointer->y());
}

void SlidePreview::onPictureMouseMoved() {
    if (!state_.hoverCapture)
        return;
    releaseHoverCapture(state_);
    showBox(false);
}

bool SlidePreview::eventFilter(QObject *watched, QEvent *event) {
    if (watched == c_.bar && event->type() == QEvent::MouseMove) {
        if (c_.bar->isEnabled()) {
            onBarMouseMoved(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
        } else if (QWidget::mouseGrabber() == c_.bar) {
            // The bar went disabled while it held the mouse: let go rather than keep it captive.
            releaseHoverCapture(state_);
            showBox(false);
        }
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ui
