#pragma once
// The network services against the in-process service simulator: every host routed to it, the
// simulator's update signing key trusted, message boxes answered by the test and every way the
// services end the program or start something outside it recorded instead.

#include "Simulator.h"
#include "TestSupport.h"
#include "core/ProgramState.h"

#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace servicestest {

servicesim::Simulator &simulator();

struct Box {
    std::string text; // UTF-8
    int style = 0;
    std::string caption; // UTF-8
};

struct ScriptRun {
    QString directory;
    std::string script;
};

class ServicesTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    servicesim::Simulator &sim() { return simulator(); }

    // Message boxes shown so far (GUI thread). The answer of each comes from `answer` (the default
    // answers OK, and Yes to a question).
    std::vector<Box> boxes;
    std::function<int(const Box &)> answer;
    std::vector<std::string> boxTexts() const;

    // What the services did to the program (recorded from any thread).
    int programEnds() const;
    std::vector<bool> processEnds() const;
    std::vector<ScriptRun> scriptRuns() const;
    std::vector<std::string> browserAddresses() const;

    // Requests the simulator saw for a host, and the form posts to the board.
    std::vector<servicesim::RecordedRequest> requestsTo(std::string_view host) const { return simulator().requestsTo(host); }

    testsupport::TemporaryDocuments documents;

private:
    mutable std::mutex mutex_;
    int programEnds_ = 0;
    std::vector<bool> processEnds_;
    std::vector<ScriptRun> scriptRuns_;
    std::vector<std::string> browserAddresses_;
};

// Waits, handling events, until the condition holds (10 s at most).
bool eventually(const std::function<bool()> &condition, int timeoutMs = 10000);

// Runs `run`, which shows a modal window of type W and waits for it, and hands that window to
// `act` once it is up.
template <typename W> void whileModal(const std::function<void()> &run, const std::function<void(W &)> &act) {
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto *window = qobject_cast<W *>(QApplication::activeModalWidget())) {
            watch.stop();
            act(*window);
        }
    });
    watch.start(20);
    run();
}

} // namespace servicestest
