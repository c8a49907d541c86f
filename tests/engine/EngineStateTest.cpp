// Per-engine class-level state: one object per state type and engine, and file-local types of the
// same name in two files kept apart (their type_info can compare equal by name).
#include <gtest/gtest.h>

#include <string>

#include "tests/support/EngineFixture.h"

namespace engine_state_test {

// Defined in EngineStateOtherFile.cpp: its own file-local `Counter`, through the same engine.
int& OtherFilesCounter(engine::Engine& engine);

namespace {

struct Counter {
    std::string owner = "this file";
    int value = 0;
};

using EngineStateTest = testing_support::EngineFixture;

TEST_F(EngineStateTest, EachTypeHasOneStatePerEngineEvenForFileLocalNamesakes) {
    Counter& mine = E().State<Counter>();
    EXPECT_EQ(&mine, &E().State<Counter>());
    EXPECT_EQ(E().FindState<Counter>(), &mine);
    mine.value = 7;
    int& other = OtherFilesCounter(E());
    other = 40;
    EXPECT_EQ(mine.value, 7) << "the other file's Counter is another type";
    EXPECT_EQ(mine.owner, "this file");
    Restart();
    EXPECT_EQ(E().FindState<Counter>(), nullptr) << "a new engine starts without state";
    EXPECT_EQ(E().State<Counter>().value, 0);
}

}  // namespace
}  // namespace engine_state_test
