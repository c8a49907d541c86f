#pragma once
// Services for the registry tests: numbered interfaces and classes whose start-up outcome a test
// chooses (success, failure, or completing asynchronously after some frames), a journal of what
// each did in order, and a fixture with its own discovery table and shipped configuration.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Engine.h"
#include "framework/services/AsyncCoreService.h"
#include "framework/services/Core.h"
#include "framework/services/CoreService.h"
#include "framework/services/ServiceTable.h"
#include "tests/framework/ConfigTestFixture.h"

namespace core_test {

using tessary::ServiceDeclaration;
using tessary::ServiceTable;

// How a test service ends its start-up; asynchronous ones call back after `frames` frames
// (0: inside Initialize).
struct Behaviour {
    bool succeed = true;
    int frames = 0;
    int deinitializeFrames = 0;
};

struct Journal {
    std::vector<std::string> events;  // "init <class>", "deinit <class>"
    std::map<std::string, Behaviour, std::less<>> behaviour;
    [[nodiscard]] Behaviour For(std::string_view name) const {
        const auto it = behaviour.find(name);
        return it == behaviour.end() ? Behaviour{} : it->second;
    }
    [[nodiscard]] std::vector<std::string> Inits() const {
        std::vector<std::string> out;
        for (const auto& e : events)
            if (e.rfind("init ", 0) == 0) out.push_back(e.substr(5));
        return out;
    }
    [[nodiscard]] std::vector<std::string> Deinits() const {
        std::vector<std::string> out;
        for (const auto& e : events)
            if (e.rfind("deinit ", 0) == 0) out.push_back(e.substr(7));
        return out;
    }
};

inline Journal& TheJournal() {
    static Journal journal;
    return journal;
}

inline std::string NameOf(const std::type_info& type) {
    return std::string(tessary::Core::ActiveServiceTable()->NameOf(std::type_index(type)));
}

template <int N>
class ITest : public tessary::ICoreService {};

// Interface N deriving from interface B (for obsolete matching).
template <int N, int B>
class IDerivedTest : public ITest<B> {};

template <int N, int Variant = 0, class Face = ITest<N>>
class SyncTest final : public tessary::CoreService<Face> {
  public:
    SyncTest() { TheJournal().events.push_back("new " + NameOf(typeid(*this))); }

  protected:
    void OnInitialize() override { TheJournal().events.push_back("init " + NameOf(typeid(*this))); }
    void OnDeinitialize() override {
        TheJournal().events.push_back("deinit " + NameOf(typeid(*this)));
    }
};

// A synchronous service whose start-up fails: IsInitialized stays false.
template <int N, int Variant = 0, class Face = ITest<N>>
class FailingSyncTest final : public Face {
  public:
    [[nodiscard]] bool IsInitialized() const override { return false; }
    void Initialize() override { TheJournal().events.push_back("init " + NameOf(typeid(*this))); }
    void Deinitialize() override {}
};

template <int N, int Variant = 0, class Face = ITest<N>>
class AsyncTest final : public tessary::AsyncCoreService<Face> {
  public:
    using typename tessary::AsyncCoreService<Face>::InitializeCallback;
    using typename tessary::AsyncCoreService<Face>::DeinitializeCallback;

  protected:
    void OnInitialize(InitializeCallback callback) override {
        const std::string name = NameOf(typeid(*this));
        TheJournal().events.push_back("init " + name);
        const Behaviour behaviour = TheJournal().For(name);
        After(behaviour.frames, [callback, behaviour] { callback(behaviour.succeed); });
    }
    void OnDeinitialize(DeinitializeCallback callback) override {
        const std::string name = NameOf(typeid(*this));
        TheJournal().events.push_back("deinit " + name);
        After(TheJournal().For(name).deinitializeFrames, [callback] { callback(); });
    }

  private:
    // Runs `done` at the end of the `frames`-th frame from now (at once for 0).
    static void After(int frames, std::function<void()> done) {
        if (frames <= 0) {
            done();
            return;
        }
        engine::Engine& engine = engine::Engine::Get();
        auto left = std::make_shared<int>(frames);
        auto token = std::make_shared<engine::CallbackToken>();
        *token = engine.FrameEnded.Add([left, token, done, &engine] {
            if (--*left > 0) return;
            engine.FrameEnded.Remove(*token);
            done();
        });
    }
};

// ---- declarations
inline std::string FaceName(int n) {
    return "tests.ITest" + std::to_string(n);
}
inline std::string ClassName(int n, int variant = 0) {
    return "tests.Service" + std::to_string(n) + (variant ? std::string(1, 'a' + variant) : "");
}

// A core service interface: configuration path "test<N>Type", default class ClassName(N).
template <int N>
ServiceDeclaration CoreFace(bool failsStartup = true) {
    return ServiceDeclaration::Interface<ITest<N>>(FaceName(N))
        .ServiceTypeKey("test" + std::to_string(N) + "Type", ClassName(N))
        .ServiceInitializationConfiguration(failsStartup);
}
// An interface optional services are identified by.
template <int N>
ServiceDeclaration OptionalFace(bool failsStartup = false) {
    return ServiceDeclaration::Interface<ITest<N>>(FaceName(N))
        .ServiceIdentifyingType()
        .ServiceInitializationConfiguration(failsStartup);
}
template <int N, int Variant = 0, template <int, int, class> class Impl = SyncTest>
ServiceDeclaration Service() {
    return ServiceDeclaration::Class<Impl<N, Variant, ITest<N>>, ITest<N>>(ClassName(N, Variant));
}

// A fresh engine in a development build with the given table and shipped configuration.
class CoreFixture : public testing_support::ConfigFixture {
  protected:
    void SetUp() override {
        ConfigFixture::SetUp();
        TheJournal() = Journal{};
        ShipDocument("{}");
    }
    void TearDown() override {
        ConfigFixture::TearDown();
        TheJournal() = Journal{};
    }
    void Use(ServiceTable table) { tessary::Core::UseServiceTable(std::move(table)); }
    // Initialize with a callback recording the overall result.
    void Start() {
        tessary::Core::Initialize([this](bool success) {
            ++callbacks;
            result = success;
        });
    }
    [[nodiscard]] std::vector<std::string> Lines(engine::LogLevel level) {
        std::vector<std::string> out;
        for (const auto& entry : Log().Entries())
            if (entry.level == level) out.push_back(entry.message);
        return out;
    }

    int callbacks = 0;
    std::optional<bool> result;
};

}  // namespace core_test
