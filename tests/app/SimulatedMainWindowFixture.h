#pragma once
// A started main window whose every service host goes to the in-process simulator (reset for each
// test, its routes installed before the window, so the web engine reads them too).

#include "MainWindowFixture.h"
#include "Simulator.h"
#include "net/Services.h"

class SimulatedMainWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        servicesim::sharedSimulator().resetForTest();
        MainWindowTest::SetUp();
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        net::clearRoutes();
    }
    servicesim::Simulator &sim() { return servicesim::sharedSimulator(); }
};
