#include "ui/EpisodeDetails.h"

#include "net/HttpRequest.h"
#include "text/Gbk.h"
#include "ui/Controls.h"

#include <charconv>

namespace ui {

namespace {
// A name this long (in GBK bytes) or longer is wrapped over the label's two lines.
constexpr size_t kWrapFromBytes = 31;
} // namespace

EpisodeDetails::EpisodeDetails(const EpisodeDetailsControls &controls, core::ProgramState &state,
                               std::string noPreviewImage, SlidePreview *preview, QObject *parent)
    : QObject(parent), c_(controls), state_(state), noPreviewImage_(std::move(noPreviewImage)), preview_(preview) {}

void EpisodeDetails::onRowClicked(EpisodeListView *list) {
    if (!c_.banner->isHidden())
        c_.banner->hide();
    const int row = list->currentRow();
    // A row that does not exist reads as empty cells.
    auto cell = [&](int column) { return row < 0 ? QString() : list->episodes()->cell(row, column); };

    c_.titleLine->setText(QStringLiteral("名侦探岚影  第") + cell(1) + QStringLiteral("集"));
    const QString name = cell(2);
    // The label's width is measured in GBK bytes, as its text was laid out.
    c_.name->setWordWrap(static_cast<size_t>(text::toGbk(name).size()) >= kWrapFromBytes);
    c_.name->setText(name);
    c_.previewBar->setRange(0, 1000);
    c_.previewBar->setValue(1);
    c_.previewBar->setEnabled(false);
    c_.previewTime->setText(QStringLiteral("00:00:00"));

    core::ChosenEpisode &chosen = state_.chosen;
    // The number at the start of the number cell; 0 (nothing chosen) when it starts with none.
    const QByteArray number = cell(1).toLatin1();
    chosen.number = 0;
    std::from_chars(number.constData(), number.constData() + number.size(), chosen.number);
    chosen.title = name;
    if (c_.audioChoice->currentIndex() == 0) {
        chosen.playIds = {cell(3)};
        chosen.thumbUrl.clear();
        chosen.pptvId.clear();
        // Nothing of an earlier Mandarin click may appear under this episode.
        thumbnailJobs_.cancel();
        if (preview_)
            preview_->cancelLoader();
        c_.thumbnail->setBackgroundPicture(noPreviewImage_);
        c_.previewState->setText(QStringLiteral("暂无预览"));
        return;
    }
    chosen.playIds = {cell(3), cell(4), cell(5)};
    chosen.thumbUrl = cell(6);
    chosen.pptvId = cell(7);

    // The thumbnail comes from the pool; a newer click cancels its fetch, and only the newest
    // click's picture is shown. The address goes to the network as GBK bytes; the picture's bytes
    // go to the canvas as they came, which decodes them when it draws.
    thumbnailJobs_.start([this, address = text::toGbk(chosen.thumbUrl).toStdString()](const core::JobToken &job) {
        const net::PageResult picture = net::httpRequest(address);
        if (job.cancelled())
            return;
        job.publish([this, body = picture.ok() ? picture.body : std::string()] {
            c_.thumbnail->setBackgroundPicture(body.empty() ? noPreviewImage_ : body);
        });
    });
    if (preview_)
        preview_->startLoader(text::toGbk(chosen.pptvId).toStdString());
}

} // namespace ui
