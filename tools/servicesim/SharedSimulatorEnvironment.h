#pragma once
// For a test program that uses the shared simulator: a GoogleTest environment that stops it when
// the run ends, so none of its threads outlives the tests. One file of the program registers it:
//
//     [[maybe_unused]] ::testing::Environment *const simulatorEnvironment =
//         ::testing::AddGlobalTestEnvironment(new servicesim::SharedSimulatorEnvironment);

#include "Simulator.h"

#include <gtest/gtest.h>

namespace servicesim {

class SharedSimulatorEnvironment : public ::testing::Environment {
public:
    void TearDown() override { stopSharedSimulator(); }
};

} // namespace servicesim
