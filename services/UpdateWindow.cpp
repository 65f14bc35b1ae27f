#include "services/UpdateWindow.h"

#include "core/Files.h"
#include "core/Notice.h"
#include "core/Places.h"
#include "core/Scripts.h"
#include "core/Signature.h"
#include "core/Threads.h"
#include "core/Update.h"
#include "net/HttpDownloader.h"
#include "net/HttpRequest.h"
#include "net/Services.h"
#include "services/LinkLabel.h"
#include "services/NetworkWait.h"
#include "services/Process.h"
#include "services/RunDirectory.h"
#include "ui/Controls.h"
#include "ui/Forms.h"
#include "ui/MessageBox.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <thread>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace services {

using ui::clientSizeOf;
using ui::formButton;
using ui::place;
using ui::plainLabel;
namespace {

namespace fs = std::filesystem;

using core::fsPath;

// What one download needs, copied on the GUI thread when it starts.
struct DownloadJob {
    std::string address;     // the update file's address, as it goes on the wire
    QString directory;       // the run directory
    QString programName;     // the executable's file name
    std::int64_t total = 0;  // the probed size
    QString totalText;
    QString offeredVersion; // the version the notice offers
    QString installedVersion;
    QPointer<UpdateWindow> window;
    std::shared_ptr<std::atomic<bool>> stopped;

    bool ended() const { return stopped->load() || core::shuttingDown(); }
    QString path(const QString &name) const { return core::fileIn(directory, name); }
    QString downloadedPath() const { return path(core::kDownloadedProgramFileName); }
    // Runs `change` on the window on the GUI thread, when the window is still there.
    template <typename F> void onWindow(F &&change) const {
        core::runOnGui([&] {
            if (window)
                change(*window);
        });
    }
};

// The progress function: runs on the download's progress thread.
net::ProgressFunction progressReport(const DownloadJob &job) {
    return [window = job.window, total = job.total,
            totalText = job.totalText](int, std::int64_t, std::int64_t done, std::int64_t elapsedMs) {
        // Handed over without waiting: the download never stalls on a busy GUI thread. A report
        // that arrives after the window shows the end is dropped.
        core::postToGui([window, view = core::progressView(done, elapsedMs, total, totalText)] {
            if (!window || window->progress->value() >= 100 || window->status->text() == QStringLiteral("已完成"))
                return;
            window->status->setText(view.line);
            window->progress->setValue(view.barPosition);
            window->percent->setText(view.percentText);
        });
    };
}

// One attempt: true when the whole file, at least as large as the probe said, is in place.
bool downloadOnce(const DownloadJob &job) {
    net::HttpDownloader downloader;
    downloader.open("GET", job.address);
    downloader.setRequestHeader("Accept", "*/*");
    downloader.setRequestHeader("Referer", net::kBoardHomeAddress);
    downloader.setRequestHeader("User-Agent", core::kUpdateAgent);
    downloader.send();
    const bool complete = downloader
                              .downloadToFile(core::fsPath(job.directory), core::fsPath(core::kDownloadedProgramFileName),
                                              progressReport(job), 123)
                              .ok();
    std::error_code error;
    const auto size = fs::file_size(fsPath(job.downloadedPath()), error);
    if (complete && !error && static_cast<std::int64_t>(size) >= job.total)
        return true;
    fs::remove(fsPath(job.downloadedPath()), error);
    job.onWindow([](UpdateWindow &window) {
        window.progress->setValue(0);
        window.percent->clear();
    });
    return false;
}

// Writes the update script beside the program and runs it; the script ends this process.
void runUpdateScript(const DownloadJob &job) {
#ifdef _WIN32
    const std::string script = core::updateBatchText(job.programName);
#else
    const std::string script = core::updateShellText(job.programName, static_cast<long long>(::getpid()));
    // The new program takes the installed one's mode, run bits included.
    std::error_code error;
    const fs::file_status installed = fs::status(fsPath(job.path(job.programName)), error);
    if (!error)
        fs::permissions(fsPath(job.downloadedPath()), installed.permissions(), error);
#endif
    bool written = false;
    core::runOnGui([&] {
        written = !script.empty() && core::writeFile(job.path(QString::fromUtf8(core::kUpdateScriptName)), script);
    });
    endProcess(written && runScript(job.directory, core::kUpdateScriptName));
}

// The download thread: attempts until one succeeds, pausing longer after each failure; then the
// check against the signed manifest and the hand-over to the update script.
void downloadUpdate(const DownloadJob &job) {
    for (int failed = 0; !downloadOnce(job);) {
        const auto resume = std::chrono::steady_clock::now() + std::chrono::milliseconds(core::retryPauseMs(++failed));
        while (!job.ended() && std::chrono::steady_clock::now() < resume)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (job.ended())
            return;
    }
    const net::PageResult manifestPage = net::httpRequest(core::manifestAddress(job.address));
    const std::string manifest = manifestPage.ok() ? manifestPage.body : std::string();
    if (job.ended())
        return;
    // A file the manifest does not vouch for as the offered, newer version (an older release
    // offered again included) is refused as an unsigned one is.
    if (core::checkUpdateFile(job.downloadedPath(), manifest, job.offeredVersion, job.installedVersion) !=
        core::UpdateCheck::Accepted) {
        std::error_code error;
        fs::remove(fsPath(job.downloadedPath()), error);
        bool shown = false;
        job.onWindow([&](UpdateWindow &window) {
            window.progress->setValue(0);
            window.percent->clear();
            window.status->setText(QStringLiteral("自动更新失败"));
            shown = true;
        });
        if (shown)
            ui::messageBox(QStringLiteral("新版本文件的签名不对，程序没有被替换。可以试试手动下载"), ui::Warning, QStringLiteral("错误："));
        job.onWindow([](UpdateWindow &window) {
            window.updateButton->setEnabled(true);
            window.cancelButton->setEnabled(true);
        });
        return;
    }
    job.onWindow([](UpdateWindow &window) {
        window.status->setText(QStringLiteral("已完成"));
        window.progress->setValue(100);
        window.percent->setText(QStringLiteral("100%"));
    });
    runUpdateScript(job);
}

} // namespace

UpdateWindow::UpdateWindow(core::ProgramState &state, QString runDirectory, QWidget *parent)
    : QDialog(parent), state_(state), runDirectory_(runDirectory.isEmpty() ? core::runDirectory() : std::move(runDirectory)) {
    setObjectName(QStringLiteral("UpdateWindow"));
    setWindowTitle(QStringLiteral("更新"));
    setModal(true);
    buildControls();
    setFixedSize(clientSizeOf(417, 400));
    move(50, 50);

    // Created: the texts of the new version.
    description->setPlainText(core::descriptionLines(state_.notice.updateDescription));
    newestVersion->setText(state_.notice.remoteVersion + QStringLiteral("版"));
    status->setText(QStringLiteral("当前版本：") + state_.localVersion + QStringLiteral("   最新版本："));
    newestVersionTail->setText(state_.notice.remoteVersion);
    setFocus(Qt::OtherFocusReason);
}

UpdateWindow::~UpdateWindow() {
    stopped_->store(true);
    endProgram();
}

void UpdateWindow::buildControls() {
    newestVersion = plainLabel(this, "标签4", 16, 16, 40, 24, QStringLiteral("1.0版"));
    detailsHeading = plainLabel(this, "标签1", 64, 16, 72, 24, QStringLiteral("更新详情："));
    manualHint = plainLabel(this, "标签3", 216, 16, 128, 24, QStringLiteral("自动更新失败？试试："));
    manualDownload = place(new LinkLabel(QStringLiteral("手动下载"), this), "超级链接框1", 343, 16, 52, 24);
    descriptionFrame = place(new QFrame(this), "外形框1", 16, 40, 376, 200);
    description = place(new QPlainTextEdit(QStringLiteral("更新说明"), descriptionFrame), "编辑框1", 8, 8, 367, 184);
    description->setReadOnly(true);
    progress = place(new QProgressBar(this), "进度条1", 16, 248, 376, 24);
    progress->setRange(0, 100);
    progress->setValue(0);
    progress->setTextVisible(false);
    percent = plainLabel(this, "透明标签1", 16, 248, 376, 24, QString());
    percent->setAlignment(Qt::AlignCenter);
    percent->setAttribute(Qt::WA_TranslucentBackground);
    status = plainLabel(this, "标签2", 16, 276, 184, 24, QStringLiteral("当前版本：1.0，最新版本："));
    newestVersionTail = plainLabel(this, "标签5", 204, 276, 40, 24, QStringLiteral("1.0"));
    updateButton = formButton(this, "按钮1", 184, 316, 96, 36, QStringLiteral("更新"));
    cancelButton = formButton(this, "按钮2", 296, 316, 96, 36, QStringLiteral("取消"));

    connect(updateButton, &QPushButton::clicked, this, [this] { onUpdateClicked(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { onCancelClicked(); });
    connect(manualDownload, &LinkLabel::pressed, this, [this] { onManualDownload(); });
}

bool UpdateWindow::runDirectoryWritable() const {
    // An installed program (under /usr or /opt) run by a user who may not change it.
    return canWriteInto(runDirectory_);
}

void UpdateWindow::failAutomaticUpdate(const QString &message, int style) {
    ui::messageBox(message, style, QStringLiteral("错误："));
    status->setText(QStringLiteral("自动更新失败"));
    updateButton->setEnabled(true);
    cancelButton->setEnabled(true);
}

void UpdateWindow::onUpdateClicked() {
    if (!runDirectoryWritable()) {
        if (ui::messageBox(QStringLiteral("程序所在的文件夹不能写入，无法自动更新。是否手动下载？"), ui::InformationOkCancel,
                           QStringLiteral("更新提示：")) == ui::AnswerOk)
            onManualDownload();
        return;
    }
    updateButton->setEnabled(false);
    cancelButton->setEnabled(false);
    status->setText(QStringLiteral("分析文件..."));
    status->resize(progress->width(), status->height());
    newestVersionTail->hide();

    // The probe runs on a worker while the window waits without input; closing it stops the probe.
    const std::string address = state_.notice.updateFileAddress;
    waitForNetwork<std::string>(
        this,
        [address] {
            if (!core::isWebAddress(address))
                return std::string("0");
            const net::SizeProbe probe = net::probeFileSize(address);
            return probe.ok() ? probe.length : std::string("0");
        },
        [this](std::string size) {
            updateFileSize_ = std::move(size);
            if (!core::probedSizeAccepted(updateFileSize_)) {
                failAutomaticUpdate(QStringLiteral("下载失败，请重试。可以试试手动下载"), ui::Warning);
                return;
            }
            updateFileSizeText_ = core::formatSize(core::probedSize(updateFileSize_));
            status->setText(QStringLiteral("开始更新"));
            startDownload();
        });
}

void UpdateWindow::startDownload() {
    DownloadJob job;
    job.address = state_.notice.updateFileAddress;
    job.directory = runDirectory_;
    job.programName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    job.total = core::probedSize(updateFileSize_);
    job.totalText = updateFileSizeText_;
    // The versions are compared with the signed manifest's bytes.
    job.offeredVersion = state_.notice.remoteVersion;
    job.installedVersion = state_.localVersion;
    job.window = this;
    job.stopped = stopped_;
    core::startWorker([job = std::move(job)] { downloadUpdate(job); });
}

void UpdateWindow::onCancelClicked() {
    if (ui::messageBox(QStringLiteral("是否退出更新？"), ui::QuestionYesNo, QStringLiteral("温馨提示：")) == ui::AnswerYes)
        endProgram();
}

void UpdateWindow::onManualDownload() {
    openInBrowser(state_.notice.updateFileAddress);
    endProgram();
}

void UpdateWindow::closeEvent(QCloseEvent *event) {
    if (!programEnding() &&
        ui::messageBox(QStringLiteral("是否退出更新？"), ui::QuestionYesNo, QStringLiteral("温馨提示：")) != ui::AnswerYes) {
        event->ignore();
        return;
    }
    event->accept();
    done(QDialog::Rejected);
    endProgram();
}

} // namespace services
