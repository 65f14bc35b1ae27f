#pragma once
// The click on an episode row: the detail area's title line and name, the reset of the preview
// bar, the chosen episode's play ids, and for a Mandarin episode its thumbnail (fetched on the
// pool) and the slide preview loader.

#include "core/ProgramState.h"
#include "core/Threads.h"
#include "ui/EpisodeListView.h"
#include "ui/PictureBox.h"
#include "ui/SlidePreview.h"

#include <QComboBox>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QProgressBar>

#include <string>

namespace ui {

// The main window's controls the click works with.
struct EpisodeDetailsControls {
    QComboBox *audioChoice;   // 组合框2: item 0 Japanese, item 1 Mandarin
    PictureBox *banner;       // 图片框2: covers the detail area until the first click
    QLabel *titleLine;        // 标签4
    QLabel *name;             // 标签5
    PictureBox *thumbnail;    // 画板1
    QProgressBar *previewBar; // 进度条1
    QLabel *previewTime;      // 标签7
    QLabel *previewState;     // 标签1
};

class EpisodeDetails : public QObject {
    Q_OBJECT
public:
    // `noPreviewImage`: the picture shown when there is no thumbnail. `preview` gets a loader
    // for every Mandarin click. The click records the chosen episode in `state`.
    EpisodeDetails(const EpisodeDetailsControls &controls, core::ProgramState &state, std::string noPreviewImage,
                   SlidePreview *preview, QObject *parent = nullptr);

    // The click handler of either episode list, GUI thread.
    void onRowClicked(EpisodeListView *list);

private:
    EpisodeDetailsControls c_;
    core::ProgramState &state_;
    std::string noPreviewImage_;
    QPointer<SlidePreview> preview_;
    core::JobLane thumbnailJobs_;
};

} // namespace ui
