// A stand-in for the program in the restart and update tests: a small program that a test copies
// into a directory of its own and starts as a process. Told by its environment what to do:
//   LYM_STANDIN_MODE       "restart": merge the newly aired episodes file, log the episode count,
//                          run the remote notice (which may restart the program);
//                          "update": open the update window and click "更新";
//                          "cancel": open the update window and click "取消" (answered Yes)
//   LYM_STANDIN_PORT       the service simulator's loopback port, where every host goes
//   LYM_STANDIN_LOG        a file every start, message box and end is appended to
//   LYM_STANDIN_DOCUMENTS  the documents folder (restart)
//   LYM_STANDIN_KEY        the update signing key to trust, LYM_STANDIN_ADDRESS the file (update)
// An address handed to the system browser is logged instead. Started again by the update script
// (the log holds a start already), the stand-in is the program the update put back: it shows a
// window, says it has started as the program does once its window has painted, logs "running"
// and runs until it is ended.

#include "catalog/Catalog.h"
#include "core/Configuration.h"
#include "core/Places.h"
#include "core/ProgramState.h"
#include "core/Scripts.h"
#include "core/Signature.h"
#include "core/Threads.h"
#include "net/Services.h"
#include "services/Notice.h"
#include "services/Process.h"
#include "services/UpdateWindow.h"
#include "text/Gbk.h"
#include "ui/MessageBox.h"
#include "ui/NextPaint.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <unistd.h>

namespace {

void log(const std::string &line) {
    QFile file(qEnvironmentVariable("LYM_STANDIN_LOG"));
    if (file.open(QIODevice::Append))
        file.write((line + "\n").c_str());
}

std::string environment(const char *name) { return qEnvironmentVariable(name).toStdString(); }


bool startedBefore() {
    QFile file(qEnvironmentVariable("LYM_STANDIN_LOG"));
    return file.open(QIODevice::ReadOnly) && file.readAll().startsWith("start ");
}

} // namespace

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    const bool putBack = environment("LYM_STANDIN_MODE") == "update" && startedBefore();
    log("start " + std::to_string(::getpid()) + " " + std::to_string(QDateTime::currentMSecsSinceEpoch()));
    if (putBack) {
        QWidget window;
        window.show();
        ui::afterNextPaint(&window, [] {
            core::reportStarted(core::runDirectory());
            log("running " + std::to_string(::getpid()));
        });
        return application.exec();
    }
    net::setRoutes({{"", 0, "127.0.0.1", qEnvironmentVariableIntValue("LYM_STANDIN_PORT")}});
    ui::setMessageBoxHook([](const QString &text, int style, const QString &) {
        log("box " + text.toStdString());
        return style == ui::QuestionYesNo ? ui::AnswerYes : ui::AnswerOk;
    });
    services::ProcessHooks hooks;
    hooks.openBrowser = [](const std::string &address) { log("browser " + address); };
    services::setProcessHooksForTesting(hooks);

    core::ProgramState state;
    state.localVersion = "1.2";
    if (environment("LYM_STANDIN_MODE") == "restart") {
        core::setDocumentsFolderForTesting(qEnvironmentVariable("LYM_STANDIN_DOCUMENTS"));
        catalog::buildTables();
        core::mergeNewlyAiredFile(core::documentsFolder() + core::kNewlyAiredFileName);
        log("rows " + std::to_string(catalog::tables()[catalog::TableId::JapaneseTitles].rowCount()));
        QWidget mainWindow;
        services::startNotice(state, &mainWindow);
        while (core::runningWorkers() > 0) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
    } else {
        core::testing::setUpdatePublicKey(environment("LYM_STANDIN_KEY"));
        state.notice.remoteVersion = "1.3";
        state.notice.updateFileAddress = environment("LYM_STANDIN_ADDRESS");
        services::UpdateWindow window(state);
        window.show();
        QPushButton *button = environment("LYM_STANDIN_MODE") == "cancel" ? window.cancelButton : window.updateButton;
        QTimer::singleShot(0, button, &QPushButton::click);
        // The update script ends this process, or "取消" ends the program.
        application.exec();
    }
    core::beginShutdown();
    log("end " + std::to_string(::getpid()));
    return 0;
}
