// A file-local state type named like the one of EngineStateTest.cpp.
#include "engine/core/Engine.h"

namespace engine_state_test {
namespace {

struct Counter {
    int other = 0;
};

}  // namespace

int& OtherFilesCounter(engine::Engine& engine) {
    return engine.State<Counter>().other;
}

}  // namespace engine_state_test
