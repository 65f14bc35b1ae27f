#include "ui/SlidePreview.h"

#include "imaging/PreviewFrames.h"
#include "net/HttpRequest.h"
#include "net/Services.h"
#include "ui/Controls.h"

#include <QMouseEvent>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace ui {
namespace {

// Sprite sheets fetched at the same time: enough to keep the wait for answers short (the usual ten
// sheets come in two rounds), few enough for the image host.
constexpr int kSheetsAtOnce = 5;

// Cuts the sheets of one load as they arrive, each as a job of the pool, so that every core cuts
// while the network brings the next ones. The loader never waits on the pool for a cut that has
// not begun: take() cuts those itself, so a pool busy with loaders still ends every load.
class SheetCutter {
public:
    explicit SheetCutter(int frames) : shared_(std::make_shared<Shared>(frames)) {}
    ~SheetCutter() { take(false); }
    SheetCutter(const SheetCutter &) = delete;
    SheetCutter &operator=(const SheetCutter &) = delete;

    int sheetsWanted() const { return shared_->sheetsWanted; }

    // Starts cutting sheet `sheet` unless its frames can no longer be shown; answers whether the
    // outcome of the load is still open.
    bool add(int sheet, std::string bytes) {
        auto cut = std::make_shared<Cut>(sheet, std::move(bytes));
        {
            std::lock_guard lock(shared_->mutex);
            if (!shared_->sheets.wanted(sheet))
                return !shared_->sheets.decided();
            shared_->cuts.push_back(cut);
            ++shared_->cutting;
        }
        core::startWorker([shared = shared_, cut] { shared->run(*cut, true); });
        std::lock_guard lock(shared_->mutex);
        return !shared_->sheets.decided();
    }

    // Once every cut started has ended: cuts the sheets no worker has begun (or drops them, for a
    // load that was cancelled) and waits for the rest.
    imaging::PreviewTiles take(bool cutRest = true) {
        std::vector<std::shared_ptr<Cut>> cuts;
        {
            std::lock_guard lock(shared_->mutex);
            cuts.swap(shared_->cuts);
        }
        for (const std::shared_ptr<Cut> &cut : cuts)
            shared_->run(*cut, cutRest);
        std::unique_lock lock(shared_->mutex);
        shared_->cutDone.wait(lock, [this] { return shared_->cutting == 0; });
        return shared_->sheets.take();
    }

private:
    struct Cut {
        Cut(int sheet, std::string bytes) : sheet(sheet), bytes(std::move(bytes)) {}
        int sheet;
        std::string bytes;
        std::atomic<bool> claimed{false};
    };
    struct Shared {
        explicit Shared(int frames) : frames(frames), sheets(frames), sheetsWanted(sheets.sheetsWanted()) {}
        // Cuts the sheet unless another thread has claimed it first; `doCut` false drops it.
        void run(Cut &cut, bool doCut) {
            if (cut.claimed.exchange(true))
                return;
            std::optional<imaging::PreviewSheets::SheetFrames> cutFrames;
            if (doCut)
                cutFrames = imaging::PreviewSheets::cutSheet(cut.bytes, cut.sheet, frames);
            std::string().swap(cut.bytes);
            std::lock_guard lock(mutex);
            if (cutFrames)
                sheets.put(cut.sheet, std::move(*cutFrames));
            --cutting;
            cutDone.notify_all();
        }
        const int frames;
        std::mutex mutex;
        std::condition_variable cutDone;
        int cutting = 0;                        // cuts added and not yet done by whoever claimed them
        std::vector<std::shared_ptr<Cut>> cuts; // handed to the pool, not yet taken back
        imaging::PreviewSheets sheets;
        const int sheetsWanted;
    };
    std::shared_ptr<Shared> shared_;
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
    c_.stateLabel->setText(QStringLiteral("正在加载"));
    setTextColor(c_.stateLabel, kPreviewLoadingColor);
    loads_.start([this, pptvId](const core::JobToken &job) { load(job, pptvId); });
}

void SlidePreview::cancelLoader() { loads_.cancel(); }

void SlidePreview::load(const core::JobToken &job, const std::string &pptvId) {
    const net::PageResult page =
        net::httpRequest(std::string(net::kPptvPageAddress) + imaging::showPagePath(pptvId));
    if (job.cancelled())
        return;
    const imaging::ShowPageInfo info = imaging::parseShowPage(page.ok() ? page.utf8Text() : std::string());
    const int frames = imaging::frameCount(info.duration);
    // A bar cannot hold position 1 with a maximum below 1; such a load fails anyway and the bar
    // keeps the range the click gave it.
    if (frames >= 1)
        job.publish([this, frames] { c_.bar->setRange(0, frames); });

    // The sheets come a few at a time over kept connections, each cut as it arrives. Once the
    // outcome is known (every sheet in, or one failed with all before it in) the rest are dropped;
    // a newer click drops them all at once.
    SheetCutter sheets(frames);
    std::vector<std::string> addresses;
    for (int n = 0; n < sheets.sheetsWanted(); ++n)
        addresses.push_back(std::string(net::kPptvImageAddress) + imaging::spriteSheetPath(info.spriteId, n));
    net::httpRequestMany(
        addresses, kSheetsAtOnce,
        [&sheets](std::size_t n, net::PageResult sheet) {
            return sheets.add(static_cast<int>(n), sheet.ok() ? std::move(sheet.body) : std::string());
        },
        [&job] { return job.cancelled(); });
    if (job.cancelled())
        return;
    imaging::PreviewTiles cut = sheets.take();
    const bool success = frames > 0 && cut.tiles.size() == static_cast<size_t>(frames);
    auto tiles = std::make_shared<const std::vector<std::string>>(std::move(cut.tiles));
    const QString duration = QString::fromStdString(imaging::timeText(info.duration));
    job.publish([this, tiles, frames, success, duration, tileWidth = static_cast<int>(cut.tileWidth),
                 tileHeight = static_cast<int>(cut.tileHeight)] {
        showLoad(tiles, frames, success ? std::optional<QSize>(QSize(tileWidth, tileHeight)) : std::nullopt,
                 duration);
    });
}

void SlidePreview::showLoad(const Tiles &tiles, int frames, std::optional<QSize> tileSize, const QString &duration) {
    // Frames and maximum are replaced together, here on the GUI thread where the mouse handler
    // reads them.
    tiles_ = tiles;
    tilesMaximum_ = frames;
    if (tileSize) {
        c_.frame->setGeometry(c_.frame->x(), c_.bar->y() - tileSize->height() - 12, tileSize->width() + 4,
                              tileSize->height() + 4);
        c_.picture->setGeometry(2, 2, tileSize->width(), tileSize->height());
        c_.pointer->setGeometry(c_.frame->x(), c_.frame->y() + c_.frame->height() - 2, c_.frame->width(),
                                c_.pointer->height());
        c_.stateLabel->setText(duration);
        setTextColor(c_.stateLabel, kPreviewReadyColor);
        c_.bar->setEnabled(true);
        ready_ = true;
    } else {
        c_.stateLabel->setText(QStringLiteral("加载失败"));
        c_.bar->setValue(1);
        c_.bar->setEnabled(false);
        ready_ = false;
    }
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
