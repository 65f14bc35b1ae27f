// Control operations called from a worker: they run on the GUI thread, and a control destroyed
// while the worker still holds it reads as empty and ignores writes.

#include "TestSupport.h"
#include "core/Threads.h"
#include "text/Gbk.h"
#include "ui/Controls.h"

#include <QLabel>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

TEST(Controls, WorkerSeesADestroyedControlAsGone) {
    auto label = std::make_unique<QLabel>();
    // The guard is made here, on the GUI thread, when the job is made.
    const ui::ControlRef guard(label.get());
    std::mutex mutex;
    std::condition_variable changed;
    int step = 0; // 1: the worker wrote and read; 2: the label is gone
    std::string before, after;
    bool visibleAfter = true;
    core::startWorker([&, guard] {
        ui::setCaption(guard, text::gbk("第1集"));
        before = ui::caption(guard);
        {
            std::unique_lock lock(mutex);
            step = 1;
            changed.notify_all();
            changed.wait(lock, [&] { return step == 2; });
        }
        ui::setCaption(guard, "x");
        ui::setVisible(guard, true);
        after = ui::caption(guard);
        visibleAfter = ui::isVisible(guard);
    });
    ASSERT_TRUE(testsupport::waitUntil([&] {
        std::lock_guard lock(mutex);
        return step == 1;
    }));
    EXPECT_EQ(label->text(), QStringLiteral("第1集"));
    label.reset();
    {
        std::lock_guard lock(mutex);
        step = 2;
        changed.notify_all();
    }
    ASSERT_TRUE(testsupport::waitForWorkers());
    EXPECT_EQ(before, text::gbk("第1集"));
    EXPECT_EQ(after, "");
    EXPECT_FALSE(visibleAfter);
}

} // namespace
