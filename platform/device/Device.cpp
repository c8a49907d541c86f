#include "platform/device/Device.h"

#include <fstream>
#include <random>

#include "platform/android/JavaObject.h"
#include "platform/android/SimulatedClasses.h"

namespace platform {

Device::~Device() {
    Stop();
    if (engine_) {
        engine_->BeforeUpdate.Remove(beforeUpdate_);
        engine_->FrameEnded.Remove(frameEnded_);
        engine_->Stopping.Remove(stopping_);
    }
}

Device& Device::Of(engine::Engine& engine) {
    Device& device = engine.State<Device>();
    // A null engine_ marks a device that has been created but not attached, so Attach runs once
    // for each engine.
    if (!device.engine_) device.Attach(engine);
    return device;
}

Device& Device::Current() {
    return Of(engine::Engine::Get());
}

void Device::Attach(engine::Engine& engine) {
    // Set before anything else because AppInstanceId, called a few lines down, reads the data path
    // through engine_, and Configure stops early while it is null.
    engine_ = &engine;
    const auto dataDir = engine.App().PersistentDataPath();
    record_ = std::make_unique<VendorRecord>(dataDir / VendorRecord::FileName);
    analytics_ = std::make_unique<AnalyticsSandbox>(*record_, AppInstanceId());
    crashlytics_ = std::make_unique<CrashReportingSandbox>(*record_);
    remoteConfig_ = std::make_unique<RemoteConfigSandbox>(*record_, thread_);
    advertisingId_ = std::make_unique<AdvertisingIdSandbox>(*record_, thread_);
    facebook_ = std::make_unique<SocialSandbox>(*record_, thread_);
    attribution_ = std::make_unique<AttributionSandbox>(*record_, thread_);
    adNetwork_ = std::make_unique<AdNetworkSandbox>(engine, *record_, thread_);
    popup_ = std::make_unique<PrivacyPopup>(engine, *record_, thread_);
    webView_ = std::make_unique<WebViewAds>(engine, *record_, thread_, java_);

    std::map<std::string, std::string> defaults;
    if (auto text = engine.GetResources().LoadText(RemoteDefaultsResource)) {
        // Parsing with exceptions off turns malformed text into a discarded value, which is not an
        // object and so ends in the error branch below. A resource that is absent logs nothing and
        // leaves the defaults empty.
        auto json = nlohmann::json::parse(*text, nullptr, false);
        if (json.is_object()) {
            // Strings are stored without their JSON quotes and other values as their JSON text:
            // "on" becomes on, 3 becomes 3 and true becomes true.
            for (const auto& [key, value] : json.items())
                defaults[key] = value.is_string() ? value.get<std::string>() : value.dump();
        } else {
            engine.Log().Error(std::string("Remote configuration defaults '") +
                               RemoteDefaultsResource + "' are not a JSON object");
        }
    }
    remoteConfig_->SetDefaults(std::move(defaults));
    Configure(sandbox_);
    android::RegisterSimulatedClasses(java_, *this);

    engine::EngineLog* log = &engine.Log();
    thread_.SetErrorSink(
        [log](const std::string& error) { log->Error("Platform thread: uncaught " + error); });
    // Runs on the platform thread ahead of its first task, so that tasks calling into Java find
    // java_ as their thread's runtime.
    thread_.SetOnStart([this] { android::detail::SetThreadRuntime(&java_); });
    // Device time starts from the engine's clock, not from zero. With the engine at 12 s, a task
    // posted with a 2 s delay falls due at 14; counted from zero it would be due at 2 and run on
    // the next frame.
    thread_.AdvanceTo(engine.GetTime().RealtimeSinceStartup());
    beforeUpdate_ = engine.BeforeUpdate.Add([this] {
        thread_.AdvanceTo(engine_->GetTime().RealtimeSinceStartup());
        // Headless runs step a virtual clock as fast as they can: the device answers what is due
        // before the frame goes on, so a script sees the same answers at the same frames however
        // busy the machine is. A window runs on real time and never waits.
        if (engine_->App().IsBatchMode()) thread_.WaitIdle();
        // Comes after the wait above, so in a batch run whatever the due tasks queued for the
        // screen is applied in this same frame.
        popup_->ApplyPending();
        adNetwork_->Update();
        webView_->ApplyPending();
        webView_->Update();
    });
    frameEnded_ = engine.FrameEnded.Add([this] {
        record_->Flush();
        // A record that cannot be written is reported once; the game goes on without it.
        if (!recordErrorReported_) {
            if (auto error = record_->LastError(); !error.empty()) {
                recordErrorReported_ = true;
                engine_->Log().Error("Vendor record cannot be written: " + error);
            }
        }
    });
    stopping_ = engine.Stopping.Add([this] { Stop(); });
}

void Device::Configure(Sandbox sandbox) {
    sandbox_ = std::move(sandbox);
    if (!engine_) return;
    advertisingId_->SetDevice(sandbox_.device.advertisingId, sandbox_.device.limitAdTracking);
    advertisingId_->SetLatency(sandbox_.device.advertisingIdLatencySeconds);
    facebook_->SetServer(sandbox_.social);
    remoteConfig_->SetServer(sandbox_.remoteConfig);
    attribution_->SetServer(sandbox_.attribution);
    adNetwork_->SetServer(sandbox_.adNetwork);
}

void Device::RecordBoot(const std::string& sandboxSource) {
    const DeviceSettings& d = sandbox_.device;
    record_->Append("device", "boot",
                    {{"sandbox", sandboxSource},
                     {"language", d.language},
                     {"region", d.region},
                     {"culture", d.Culture()},
                     {"advertisingId", d.advertisingId},
                     {"limitAdTracking", d.limitAdTracking},
                     {"tablet", d.tablet},
                     {"memoryMb", d.memoryMb}});
}

void Device::SendNativeMessage(std::string objectName, std::string method, std::string argument) {
    // The strings are moved into the task and out again, which is why the lambda is mutable.
    // Messages sent one after another from one thread keep their order, since tasks due at the
    // same time run in the order they were queued. After Stop the message is dropped.
    thread_.Post([this, objectName = std::move(objectName), method = std::move(method),
                  argument = std::move(argument)]() mutable {
        engine_->SendNativeMessage(std::move(objectName), std::move(method), std::move(argument));
    });
}

void Device::Stop() {
    // The thread is joined before the flush so that entries appended by its last task are written
    // too. record_ is null if the device was never attached.
    thread_.Stop();
    if (record_) record_->Flush();
}

std::string Device::AppInstanceId() const {
    // One identifier per installation, kept beside the record.
    const auto file = engine_->App().PersistentDataPath() / "platform" / "app-instance-id";
    {
        // The inner scope closes the reader before the same path is opened for writing. Only the
        // length of the stored id is checked, so an empty or shortened file leads to a new one.
        std::ifstream in(file);
        std::string id;
        if (in >> id && id.size() == 32) return id;
    }
    std::random_device seed;
    std::mt19937_64 random(seed());
    static constexpr char hex[] = "0123456789abcdef";
    std::string id(32, '0');
    for (auto& c : id) c = hex[random() % 16];
    // Errors from creating the folder are ignored: the new id still serves this run, but if it
    // could not be saved the next start draws another.
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    std::ofstream(file) << id << '\n';
    return id;
}

}  // namespace platform
