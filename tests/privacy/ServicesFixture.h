#pragma once
// An engine with its simulated device and the framework services of consent, metadata,
// analytics and remote configuration, started by the registry from the shipped configuration
// (or an edited copy) when the first screen loads. Every severity reaches the engine log.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/resources/Resources.h"
#include "framework/services/Core.h"
#include "framework/services/CoreStartup.h"
#include "framework/util/Application.h"
#include "remoteconfig/RemoteConfigModule.h"
#include "tests/platform/PlatformFixture.h"

namespace testing_support {

class ServicesFixture : public PlatformFixture {
  public:
    ~ServicesFixture() override {
        std::error_code ignored;
        if (!resourcesRoot_.empty()) std::filesystem::remove_all(resourcesRoot_, ignored);
    }

    // Edits a copy of the shipped configuration document that the next start-ups read.
    void EditConfig(const std::function<void(nlohmann::json&)>& edit) {
        const std::filesystem::path shipped = E().GetResources().Root() / "Core" / "config.json";
        nlohmann::json document = nlohmann::json::parse(std::ifstream(shipped));
        edit(document);
        if (resourcesRoot_.empty()) {
            resourcesRoot_ = DataDir().parent_path() / (DataDir().filename().string() + "-res");
            std::filesystem::copy(E().GetResources().Root(), resourcesRoot_,
                                  std::filesystem::copy_options::recursive);
        }
        std::ofstream(resourcesRoot_ / "Core" / "config.json", std::ios::trunc) << document.dump(2);
        E().GetResources().SetRoot(resourcesRoot_);
    }

    // Loads the first screen: the registry starts the services.
    void Start() { ASSERT_TRUE(E().LoadScreen("Main")); }

    [[nodiscard]] std::vector<std::string> Lines(engine::LogLevel level,
                                                 std::string_view fragment = "") {
        std::vector<std::string> out;
        for (const auto& entry : Log().Entries())
            if (entry.level == level && entry.message.find(fragment) != std::string::npos)
                out.push_back(entry.message);
        return out;
    }

  protected:
    void Configure(engine::Engine& engine) override {
        tessary::RegisterRemoteConfigModule();
        tessary::Application::SetIsDevelopmentBuild(true);
        engine.RegisterScreen("Main", [](engine::Engine& e) { e.CreateObject("Screen Object"); });
        if (!resourcesRoot_.empty()) engine.GetResources().SetRoot(resourcesRoot_);
        tessary::CoreStartup::Install(engine);
    }

  private:
    std::filesystem::path resourcesRoot_;
};

}  // namespace testing_support
