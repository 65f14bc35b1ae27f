#include "services/Notice.h"

#include "catalog/Catalog.h"
#include "core/Board.h"
#include "core/Counter.h"
#include "core/Files.h"
#include "core/Notice.h"
#include "core/Places.h"
#include "core/Startup.h"
#include "core/Threads.h"
#include "net/HttpRequest.h"
#include "net/Services.h"
#include "services/Restart.h"
#include "services/UpdateWindow.h"
#include "text/Gbk.h"
#include "ui/MessageBox.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace services {
namespace {

// What the notice thread is given when it starts.
struct NoticeJob {
    core::ProgramState *state = nullptr;
    QPointer<QWidget> mainWindow; // also guards the state, which outlives the main window
    QString localVersion;
    int catalogueRows = 0; // japaneseTitles, compiled-in and merged rows
    QString newlyAiredPath; // empty without a documents folder

    // Hands `change` of the state to the GUI thread, where it runs while the main window exists.
    void onState(std::function<void(core::ProgramState &)> change) const {
        core::postToGui([state = state, window = mainWindow, change = std::move(change)] {
            if (window)
                change(*state);
        });
    }
};

// Rewrites the newly aired episodes file when the page's items change it. Answers the number of
// new episodes when it did, else 0. The file is read and written on the GUI thread.
int storeNewlyAired(const NoticeJob &job, const QStringList &items) {
    int newEpisodes = 0;
    if (items.isEmpty() || job.newlyAiredPath.isEmpty())
        return 0;
    core::runOnGui([&] {
        const auto update = core::newlyAiredUpdate(items, job.catalogueRows,
                                                   core::readFile(job.newlyAiredPath).value_or(std::string()));
        if (update && core::writeFile(job.newlyAiredPath, update->fileText))
            newEpisodes = update->newEpisodes;
    });
    return newEpisodes;
}

void runNotice(const NoticeJob &job) {
    // The note page is UTF-8: its text is decoded here, so no character of it passes through GBK.
    const net::PageResult page = net::httpRequest(net::kNotePageAddress);
    const core::NotePage note = core::parseNotePage(core::notePageText(page.ok() ? page.text() : std::string()));
    job.onState([note](core::ProgramState &state) {
        state.notice.remoteVersion = note.version;
        state.notice.announcementText = note.announcement;
        state.notice.updateDescription = note.description;
    });

    if (const int newEpisodes = storeNewlyAired(job, note.episodes); newEpisodes > 0) {
        const int answer = ui::messageBox(core::newlyAiredMessage(newEpisodes), ui::Information, QStringLiteral("更新提示："));
        // A restart brings the start-up that merges the file; this process ends in it.
        if (answer == ui::AnswerOk && !core::endRequested() && restartProgram())
            return;
    }

    if (!core::isNewerVersion(job.localVersion, note.version))
        return;
    const std::string address = core::readUpdateNote(note.version);
    if (address.empty())
        return;
    job.onState([address](core::ProgramState &state) { state.notice.updateFileAddress = address; });
    if (ui::messageBox(QStringLiteral("获取到新版本，是否更新？"), ui::InformationOkCancel, QStringLiteral("更新提示：")) != ui::AnswerOk)
        return;
    // The thread waits here until the update window closes; the window ends the program.
    core::runOnGui([&] {
        if (!job.mainWindow || core::endRequested())
            return;
        job.mainWindow->hide();
        UpdateWindow window(*job.state);
        window.exec();
    });
}

} // namespace

void startNotice(core::ProgramState &state, QWidget *mainWindow) {
    NoticeJob job;
    job.state = &state;
    job.mainWindow = mainWindow;
    job.localVersion = state.localVersion;
    job.catalogueRows = catalog::tables()[catalog::TableId::JapaneseTitles].rowCount();
    const QString documents = core::documentsFolder();
    if (!documents.isEmpty())
        job.newlyAiredPath = documents + core::kNewlyAiredFileName;
    core::startWorker([job = std::move(job)] { runNotice(job); });
}

void showAnnouncement(const core::ProgramState &state) {
    const QString &text = state.notice.announcementText;
    ui::messageBox(text.isEmpty() ? QStringLiteral("暂无公告") : text, ui::Information, QStringLiteral("公告"));
}

void startStartupServices(core::ProgramState &state, QWidget *mainWindow) {
    if (!core::startupServicesEnabled())
        return;
    startNotice(state, mainWindow);
    core::startWorker([] { core::countVisit(); });
}

} // namespace services
