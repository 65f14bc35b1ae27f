#pragma once
// The update window: the new version and its description, the size probe, the download of the
// new program file with its progress line, and the hand-over to the update script. However the
// window goes away, the program ends.
//
// Controls keep their form names as object names (the comment beside each member).

#include "core/ProgramState.h"

#include <QDialog>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace services {

class LinkLabel;

class UpdateWindow : public QDialog {
    Q_OBJECT
public:
    // Shows `state`'s notice and local version. The new program file is written into
    // `runDirectory`: the program's own directory unless a test names another.
    explicit UpdateWindow(core::ProgramState &state, QString runDirectory = {}, QWidget *parent = nullptr);
    ~UpdateWindow() override;

    QLabel *newestVersion;         // 标签4: newest version + "版"
    QLabel *detailsHeading;        // 标签1 "更新详情："
    QLabel *manualHint;            // 标签3 "自动更新失败？试试："
    LinkLabel *manualDownload;     // 超级链接框1 "手动下载"
    QFrame *descriptionFrame;      // 外形框1
    QPlainTextEdit *description;   // 编辑框1
    QProgressBar *progress;        // 进度条1
    QLabel *percent;               // 透明标签1, over the bar
    QLabel *status;                // 标签2: versions, then the state and the progress line
    QLabel *newestVersionTail;     // 标签5
    QPushButton *updateButton;     // 按钮1 "更新"
    QPushButton *cancelButton;     // 按钮2 "取消"

    // The probed size and its text as the progress line shows it.
    const std::string &updateFileSize() const { return updateFileSize_; }
    const QString &updateFileSizeText() const { return updateFileSizeText_; }

    void onUpdateClicked();
    void onCancelClicked();
    void onManualDownload();

protected:
    void closeEvent(QCloseEvent *event) override;
    // The Escape key asks like the close box.
    void reject() override { close(); }

private:
    void buildControls();
    bool runDirectoryWritable() const;
    void failAutomaticUpdate(const QString &message, int style);
    void startDownload();

    core::ProgramState &state_;
    QString runDirectory_;
    std::string updateFileSize_;
    QString updateFileSizeText_;
    // Set when the window goes: the download stops at its next step.
    std::shared_ptr<std::atomic<bool>> stopped_ = std::make_shared<std::atomic<bool>>(false);
};

} // namespace services
