// Native messages: sent from any thread to an object by name and a method name, delivered on
// the main thread at the start of the next frame to the object's enabled components, in
// sending order; misses are warned about. Stopping is raised once, after the quit.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "tests/support/EngineFixture.h"

namespace {

class Receiver : public engine::Component {
  public:
    explicit Receiver(std::string takes = "Ping") : takes_(std::move(takes)) {}
    std::vector<std::string> got;
    std::vector<std::int64_t> frames;
    bool throws = false;

  protected:
    bool OnNativeMessage(std::string_view method, const std::string& argument) override {
        if (method != takes_) return false;
        if (throws) throw std::runtime_error("handler broke");
        got.push_back(argument);
        frames.push_back(GetEngine().GetTime().FrameCount());
        return true;
    }

  private:
    std::string takes_;
};

class NativeMessageTest : public testing_support::EngineFixture {};

TEST_F(NativeMessageTest, MessagesFromOtherThreadsArriveInOrderAtTheNextFrame) {
    auto& receiver = E().CreateObject("Target").AddComponent<Receiver>();
    E().SendNativeMessage("Target", "Ping", "1");
    std::thread([&] {
        for (int i = 2; i <= 4; ++i) E().SendNativeMessage("Target", "Ping", std::to_string(i));
    }).join();
    EXPECT_TRUE(receiver.got.empty());
    Frames(1);
    EXPECT_EQ(receiver.got, (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(receiver.frames, (std::vector<std::int64_t>{1, 1, 1, 1}));
    Frames(1);
    EXPECT_EQ(receiver.got.size(), 4u);
}

TEST_F(NativeMessageTest, EveryEnabledComponentOfTheObjectMayTakeTheMessage) {
    auto& object = E().CreateObject("Target");
    auto& first = object.AddComponent<Receiver>();
    auto& disabled = object.AddComponent<Receiver>();
    auto& other = object.AddComponent<Receiver>("Pong");
    disabled.SetEnabled(false);
    E().SendNativeMessage("Target", "Ping", "x");
    Frames(1);
    EXPECT_EQ(first.got.size(), 1u);
    EXPECT_TRUE(disabled.got.empty());
    EXPECT_TRUE(other.got.empty());
    EXPECT_FALSE(LogHas(engine::LogLevel::Warning, "Native message"));
}

TEST_F(NativeMessageTest, MissesAreWarnedAboutAndAFailingHandlerIsLogged) {
    E().CreateObject("Plain");
    E().CreateObject("Hidden").AddComponent<Receiver>().Owner().SetActive(false);
    E().CreateObject("Other").AddComponent<Receiver>();
    E().CreateObject("Broken").AddComponent<Receiver>().throws = true;
    struct Case {
        const char* object;
        const char* method;
        engine::LogLevel level;
        const char* text;
    };
    const Case cases[] = {
        {"Nobody", "Ping", engine::LogLevel::Warning,
         "Native message 'Ping': no active object 'Nobody'"},
        {"Hidden", "Ping", engine::LogLevel::Warning, "no active object 'Hidden'"},
        {"Plain", "Ping", engine::LogLevel::Warning,
         "Native message 'Ping' has no receiver on 'Plain'"},
        {"Other", "Unknown", engine::LogLevel::Warning,
         "Native message 'Unknown' has no receiver on 'Other'"},
        {"Broken", "Ping", engine::LogLevel::Error,
         "OnNativeMessage of Broken failed: handler broke"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object);
        E().SendNativeMessage(c.object, c.method);
        Frames(1);
        EXPECT_TRUE(LogHas(c.level, c.text));
    }
}

TEST_F(NativeMessageTest, StoppingIsRaisedOnceAfterTheQuit) {
    std::vector<std::string> order;
    class Quitter : public engine::Component {
      public:
        explicit Quitter(std::vector<std::string>& o) : order(o) {}
        std::vector<std::string>& order;

      protected:
        void OnApplicationQuit() override { order.push_back("quit"); }
    };
    E().CreateObject("Q").AddComponent<Quitter>(order);
    E().Stopping.Add([&] { order.push_back("stopping"); });
    E().Shutdown();
    E().Shutdown();
    EXPECT_EQ(order, (std::vector<std::string>{"quit", "stopping"}));
}

}  // namespace
