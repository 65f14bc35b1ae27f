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
    // The chosen episode's texts are still GBK.
    auto gbkCell = [&](int column) { return text::toGbk(cell(column)).toStdString(); };

    c_.titleLine->setText(QStringLiteral("名侦探岚影  第") + cell(1) + QStringLiteral("集"));
    const QString name = cell(2);
    // The label's width is measured in GBK bytes, as its text was laid out.
    const std::string gbkName = text::toGbk(name).toStdString();
    c_.name->setWordWrap(gbkName.size() >= kWrapFromBytes);
    c_.name->setText(name);
    c_.previewBar->setRange(0, 1000);
    c_.previewBar->setValue(1);
    c_.previewBar->setEnabled(false);
    c_.previewTime->setText(QStringLiteral("00:00:00"));

    core::ChosenEpisode &chosen = state_.chosen;
    const std::string number = gbkCell(1);
    chosen.number = 0;
    std::from_chars(number.data(), number.data() + number.size(), chosen.number);
    chosen.title = gbkName;
    if (c_.audioChoice->currentIndex() == 0) {
        chosen.playIds = {gbkCell(3)};
        chosen.thumbUrl.clear();
        chosen.pptvId.clear();
        c_.thumbnail->setBackgroundPicture(noPreviewImage_);
        c_.previewState->setText(QStringLiteral("暂无预览"));
        return;
    }
    chosen.playIds = {gbkCell(3), gbkCell(4), gbkCell(5)};
    chosen.thumbUrl = gbkCell(6);
    chosen.pptvId = gbkCell(7);

    thumbnailJobs_.start([thumbnail = QPointer<PictureBox>(c_.thumbnail), address = chosen.thumbUrl,
                          noPreview = noPreviewImage_] { fetchThumbnail(thumbnail, address, noPreview); });
    if (preview_)
        preview_->startLoader(chosen.pptvId);
}

void EpisodeDetails::fetchThumbnail(const QPointer<PictureBox> &thumbnail, const std::string &address,
                                    const std::string &noPreviewImage) {
    const std::string body = net::httpRequest(address);
    // The bytes go to the canvas as they came; it decodes them when it draws.
    core::runOnGui([&] {
        if (thumbnail)
            thumbnail->setBackgroundPicture(body.empty() ? noPreviewImage : body);
    });
}

} // namespace ui
