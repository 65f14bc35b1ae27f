/*
 * Sets up and tears down the shared fixture for the services tests. Before each test the simulator
 * is reset, the catalog tables are rebuilt, the simulator's update key is trusted, and hooks are
 * installed that record message boxes and process actions instead of performing them. Message
 * boxes are recorded without a lock, while the process hooks and their accessors share `mutex_`,
 * and each accessor returns a copy.
 */
#include "ServicesTest.h"

#include "SharedSimulatorEnvironment.h"
#include "UpdateSigning.h"
#include "catalog/Catalog.h"
#include "core/Signature.h"
#include "net/Services.h"
#include "services/Process.h"
#include "text/Gbk.h"
#include "ui/MessageBox.h"

namespace servicestest {
namespace {
// Registering at static initialisation lets gtest set the simulator environment up once for the
// whole test program; only the side effect is needed.
[[maybe_unused]] ::testing::Environment *const simulatorEnvironment =
    ::testing::AddGlobalTestEnvironment(new servicesim::SharedSimulatorEnvironment);
} // namespace

servicesim::Simulator &simulator() { return servicesim::sharedSimulator(); }

bool eventually(const std::function<bool()> &condition, int timeoutMs) {
    return testsupport::waitUntil(condition, timeoutMs);
}

void ServicesTest::SetUp() {
    simulator().resetForTest();
    catalog::buildTables();
    core::testing::setUpdatePublicKey(servicesim::updatePublicKeyHex());
    // Answers Yes to a QuestionYesNo box and OK to any other; a test replaces `answer` to pick
    // different replies.
    answer = [](const Box &box) { return box.style == ui::QuestionYesNo ? ui::AnswerYes : ui::AnswerOk; };
    ui::setMessageBoxHook([this](const QString &text, int style, const QString &caption) {
        boxes.push_back({text.toStdString(), style, caption.toStdString()});
        // The reply is chosen from the box already recorded, so `answer` can look at its text,
        // style and caption.
        return answer(boxes.back());
    });
    services::ProcessHooks hooks;
    hooks.endProgram = [this] {
        std::lock_guard lock(mutex_);
        ++programEnds_;
    };
    hooks.endProcess = [this](bool afterScript) {
        std::lock_guard lock(mutex_);
        processEnds_.push_back(afterScript);
    };
    hooks.runScript = [this](const QString &directory, const std::string &script) {
        std::lock_guard lock(mutex_);
        scriptRuns_.push_back({directory, script});
        return true;
    };
    hooks.openBrowser = [this](const std::string &address) {
        std::lock_guard lock(mutex_);
        browserAddresses_.push_back(address);
    };
    services::setProcessHooksForTesting(std::move(hooks));
}

void ServicesTest::TearDown() {
    // Waiting comes first so that any worker still running finishes while the hooks, key and
    // routes are still in place.
    EXPECT_TRUE(testsupport::waitForWorkers(20000));
    ui::setMessageBoxHook({});
    services::setProcessHooksForTesting({});
    core::testing::setUpdatePublicKey({});
    net::clearRoutes();
    catalog::buildTables();
}

std::vector<std::string> ServicesTest::boxTexts() const {
    std::vector<std::string> texts;
    for (const Box &box : boxes)
        texts.push_back(box.text);
    return texts;
}

int ServicesTest::programEnds() const {
    std::lock_guard lock(mutex_);
    return programEnds_;
}

std::vector<bool> ServicesTest::processEnds() const {
    std::lock_guard lock(mutex_);
    return processEnds_;
}

std::vector<ScriptRun> ServicesTest::scriptRuns() const {
    std::lock_guard lock(mutex_);
    return scriptRuns_;
}

std::vector<std::string> ServicesTest::browserAddresses() const {
    std::lock_guard lock(mutex_);
    return browserAddresses_;
}

} // namespace servicestest
