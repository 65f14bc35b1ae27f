#pragma once
// A main window started on a fresh documents folder and a fresh program state, its start-up list
// fill finished.

#include "TestSupport.h"
#include "app/MainWindow.h"
#include "app/MainWindowControls.h"
#include "core/ProgramState.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

class MainWindowTest : public testing::Test {
protected:
    void SetUp() override { start(); }
    void TearDown() override {
        ASSERT_TRUE(testsupport::waitForWorkers());
        window.reset();
    }
    // Writes files into the documents folder before calling start() again.
    void start() {
        testsupport::waitForWorkers();
        window.reset();
        state = std::make_unique<core::ProgramState>();
        window = std::make_unique<app::MainWindow>(*state);
        // Test programs run side by side in one directory: each writes its player page into its
        // own folder rather than beside the program.
        state->playerPagePath = documents.file("岚影目录.htm");
        window->show();
        ASSERT_TRUE(testsupport::waitForWorkers());
    }
    // The window's controls, found by their form names.
    app::MainWindowControls controls() const { return app::controlsOf(*window); }
    void chooseAudio(int index) {
        controls().audioChoice->setCurrentIndex(index);
        emit controls().audioChoice->activated(index);
        ASSERT_TRUE(testsupport::waitForWorkers());
    }
    // Types into the search field the way a user does: focus, then one key per character.
    void search(const QString &text) {
        controls().searchField->setFocus();
        QCoreApplication::processEvents();
        controls().searchField->selectAll();
        testsupport::typeText(controls().searchField, text);
        ASSERT_TRUE(testsupport::waitForWorkers());
    }
    int listRows() const { return controls().tvList->episodes()->rowCount(); }
    int resultRows() const { return controls().searchResults->episodes()->rowCount(); }

    testsupport::TemporaryDocuments documents;
    std::unique_ptr<core::ProgramState> state;
    std::unique_ptr<app::MainWindow> window;
};
