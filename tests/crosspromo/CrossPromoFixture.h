/*
 * Test support that swaps the real cross-promotion kinds for fakes and keeps typed pointers to
 * what the service made. A test sets the kind lists, the node text and onDisk, then calls Start,
 * which installs the table, builds the service and initialises it; later changes to the lists or
 * the node reach only the next Start. Waterfall entries go in through the controller lookup given
 * to the fake source, and their downloads complete at once from onDisk or wait in the recorder
 * until a test finishes them. Pending answers complete through Finish, after which Pump runs the
 * continuations.
 */
#pragma once
// The cross-promotion service on a fresh engine and simulated device, with fake kinds put in
// through the kind table: a waterfall source that keeps the controller lookup, and impression
// and click targets that answer as a test scripts them and write what reaches them into one
// journal. Creatives "download" through a recording downloader; the web-view Java classes are
// replaced by recorders of the calls they receive.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "crosspromo/AdUnitControllerBase.h"
#include "crosspromo/CrossPromoKinds.h"
#include "crosspromo/CrossPromoService.h"
#include "framework/config/Config.h"
#include "framework/config/PropertyTree.h"
#include "framework/threading/ThreadUtility.h"
#include "framework/util/Application.h"
#include "platform/android/JavaObject.h"
#include "platform/android/SimulatedClasses.h"
#include "tests/crosspromo/RecordingDownloader.h"
#include "tests/platform/PlatformFixture.h"

namespace crosspromo_test {

using namespace tessary;

// How a fake target answers.
enum class Answer { True, False, Throw, Pending };

using Journal = std::vector<std::string>;

// Behaviour shared by the impression and click fakes; a derived class only maps its interface
// method to Respond. The answer is fixed at construction, so a different answer needs a new kind
// and another Start.
template <class Interface>
class FakeTarget : public Interface {
  public:
    FakeTarget(std::string name, std::int32_t priority, Answer answer,
               std::shared_ptr<Journal> journal)
        : name_(std::move(name)),
          priority_(priority),
          answer_(answer),
          journal_(std::move(journal)) {}

    [[nodiscard]] std::int32_t Priority() const override { return priority_; }
    void Initialize() override { journal_->push_back("init " + name_); }
    void Deinitialize() override { journal_->push_back("deinit " + name_); }

    // Completes the pending answers with `value`.
    void Finish(bool value) {
        // Completes the tasks handed out by Respond. The list is then emptied, so a second Finish
        // settles only what was asked since the first.
        for (auto& source : pending_) source.TrySetResult(value);
        pending_.clear();
    }

  protected:
    // Writes the journal line before answering, so a target that throws or stays pending still
    // counts as asked. A line reads like "slow EmbeddedSquare creation-a"; tests rely on that
    // layout, with the name first and the creation last.
    Task<bool> Respond(AdUnit unit, const DisplayedAdInfo& info) {
        journal_->push_back(name_ + " " + AdUnitName(unit) + " " + info.creationId);
        switch (answer_) {
            case Answer::True:
                return Task<bool>::FromResult(true);
            case Answer::False:
                return Task<bool>::FromResult(false);
            case Answer::Throw:
                // Thrown from the call itself and not carried by a returned task, so the service
                // meets the exception while it is calling the target.
                throw std::runtime_error(name_ + " failed");
            case Answer::Pending:
                break;
        }
        // Only Pending gets here. The source has to stay in pending_, because Finish needs it to
        // complete the task returned now.
        pending_.emplace_back();
        return pending_.back().GetTask();
    }

  private:
    std::string name_;
    std::int32_t priority_;
    Answer answer_;
    std::shared_ptr<Journal> journal_;
    std::vector<TaskSource<bool>> pending_;
};

class FakeImpressionTarget final : public FakeTarget<IImpressionTarget> {
  public:
    using FakeTarget::FakeTarget;
    Task<bool> ExecuteImpression(AdUnit unit, DisplayedAdInfo info) override {
        return Respond(unit, info);
    }
};

class FakeClickTarget final : public FakeTarget<IClickTarget> {
  public:
    using FakeTarget::FakeTarget;
    Task<bool> ExecuteClick(AdUnit unit, DisplayedAdInfo info) override {
        return Respond(unit, info);
    }
};

class FakeWaterfallSource final : public IWaterfallsSource {
  public:
    explicit FakeWaterfallSource(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
    void Initialize(AdUnitControllerLookup lookup) override {
        journal_->push_back("init source");
        lookup_ = std::move(lookup);
    }
    void Deinitialize() override { journal_->push_back("deinit source"); }
    Task<std::shared_ptr<IAdSignature>> GetSkAdNetworkSignatureAsync(std::string, AdUnit,
                                                                     std::uint16_t) override {
        // Completed at once with a null signature, so a caller that awaits it is not held up.
        return Task<std::shared_ptr<IAdSignature>>::FromResult(nullptr);
    }
    // What the service handed over.
    std::shared_ptr<IAdUnitController> Controller(AdUnit unit) const { return lookup_(unit); }
    const AdUnitControllerLookup& Lookup() const { return lookup_; }

  private:
    std::shared_ptr<Journal> journal_;
    // Set by Initialize and kept through Deinitialize, so a test can still call it after the
    // service has stopped.
    AdUnitControllerLookup lookup_;
};

// Records every static call of the three web-view classes and keeps their listeners.
class WebViewRecorder {
  public:
    struct Call {
        std::string cls;
        std::string method;
        std::vector<std::string> args;
    };

    // Defines the three classes on the simulated runtime. The handlers hold this, so the recorder
    // must stay at its address for as long as calls can come through the runtime.
    explicit WebViewRecorder(platform::android::JavaRuntime& java) {
        using T = platform::android::JavaType;
        namespace android = platform::android;
        // Pairs each class with the show method that is its own; the listener setter, HideBanner
        // and UnloadBanner are defined alike on the three.
        const std::pair<const char*, const char*> classes[] = {
            {android::WebViewBannerClass, "ShowBanner"},
            {android::WebViewInterstitialClass, "ShowInterstitial"},
            {android::WebViewRewardedClass, "ShowRewarded"}};
        java.DefineInterface(android::WebViewAdEventListener)
            .Callback("OnAdEventReceived", {T::String(), T::String(), T::String()});
        for (const auto& [name, show] : classes) {
            auto& cls = java.DefineClass(name);
            const std::string className = name;
            cls.Static("SetAdEventListener", {T::Object(android::WebViewAdEventListener)},
                       T::Void(),
                       [this, className](android::JavaInstance*, const android::JavaArgs& a) {
                           // Kept by class name, so a later registration for the same class
                           // replaces the earlier one.
                           listeners[className] = a.Get<std::shared_ptr<android::JavaProxy>>(0);
                           calls.push_back({className, "SetAdEventListener", {}});
                           return android::JavaValue();
                       });
            cls.Static(show, {T::String(), T::String(), T::String()}, T::Void(),
                       [this, className, method = std::string(show)](android::JavaInstance*,
                                                                     const android::JavaArgs& a) {
                           calls.push_back({className,
                                            method,
                                            {a.Get<std::string>(0), a.Get<std::string>(1),
                                             a.Get<std::string>(2)}});
                           return android::JavaValue();
                       });
            for (const char* plain : {"HideBanner", "UnloadBanner"})
                cls.Static(plain, {}, T::Void(),
                           [this, className, method = std::string(plain)](
                               android::JavaInstance*, const android::JavaArgs&) {
                               calls.push_back({className, method, {}});
                               return android::JavaValue();
                           });
        }
    }

    // "Class.method" of every call, in order.
    [[nodiscard]] std::vector<std::string> Methods() const {
        std::vector<std::string> out;
        for (const Call& call : calls) out.push_back(call.method);
        return out;
    }

    std::vector<Call> calls;
    std::map<std::string, std::shared_ptr<platform::android::JavaProxy>> listeners;
};

class CrossPromoFixture : public testing_support::PlatformFixture {
  public:
    // The name under which Kinds registers the fake. It must match waterfallsSource in the node,
    // or the service does not initialise.
    static constexpr const char* SourceKind = "test.FakeWaterfallSource";

    void SetUp() override {
        PlatformFixture::SetUp();
        tessary::Application::SetIsDevelopmentBuild(true);
        // The test's thread becomes the main thread, then work that is still queued is run, so it
        // cannot surface in the first Pump of the test.
        ThreadUtility::SetMainThreadId();
        ThreadUtility::InvokeAwaitingCallbacks();
        // One target of each kind that accepts whatever it is asked. Both are called True, so
        // their journal lines look alike unless a test renames them.
        impressionKinds = {{"True", 0, Answer::True}};
        clickKinds = {{"True", 0, Answer::True}};
    }
    void TearDown() override {
        // The service stops while the journal, the kinds and the engine still exist. Null is
        // allowed because a test may drop the service itself; one that a test has already
        // deinitialised is deinitialised again here.
        if (running) running->Deinitialize();
        running.reset();
        // The table lives outside the fixture. Without the reset, the next test could find
        // factories that capture a destroyed fixture.
        CrossPromoKinds::Reset();
        PlatformFixture::TearDown();
    }

    struct TargetKind {
        std::string name;
        std::int32_t priority;
        Answer answer;
    };

    // The kind table of the fakes above.
    CrossPromoKindTable Kinds() {
        // The factories do nothing until they are called. Each leaves a typed pointer in the
        // fixture, as the table itself deals only in interfaces; source refers to the newest one
        // made.
        CrossPromoKindTable table;
        table.waterfallsSources.push_back({SourceKind, [this] {
                                               source =
                                                   std::make_shared<FakeWaterfallSource>(journal);
                                               return std::shared_ptr<IWaterfallsSource>(source);
                                           }});
        // Each factory captures its kind by copy, so tests may replace the lists while the table
        // is still installed.
        for (const TargetKind& kind : impressionKinds)
            table.impressionTargets.push_back(
                {kind.name, [this, kind] {
                     auto made = std::make_shared<FakeImpressionTarget>(kind.name, kind.priority,
                                                                        kind.answer, journal);
                     // Not cleared by a later Start: in a test with several starts, index 0 is
                     // still the first target ever made.
                     impressionTargets.push_back(made);
                     return std::shared_ptr<IImpressionTarget>(made);
                 }});
        for (const TargetKind& kind : clickKinds)
            table.clickTargets.push_back({kind.name, [this, kind] {
                                              auto made = std::make_shared<FakeClickTarget>(
                                                  kind.name, kind.priority, kind.answer, journal);
                                              clickTargets.push_back(made);
                                              return std::shared_ptr<IClickTarget>(made);
                                          }});
        return table;
    }

    // The "CrossPromo" node of the configuration the service reads; the fake source by default.
    std::string crossPromoNode = std::string(R"({"waterfallsSource": ")") + SourceKind + R"("})";

    // Makes and initialises the service (the fake kinds, the recording downloader, the filter
    // of the simulated device unless `filter` is set).
    CrossPromoService& Start(std::shared_ptr<IAdFilter> filter = nullptr) {
        CrossPromoKinds::Replace(Kinds());
        CrossPromoService::Dependencies dependencies;
        // The node text is pasted in as it stands, so crossPromoNode must be a complete JSON
        // value; {} gives {"CrossPromo": {}}.
        dependencies.config = std::make_shared<Config>(
            PropertyTree::Parse(R"({"CrossPromo": )" + crossPromoNode + "}"));
        dependencies.adFilter = std::move(filter);
        dependencies.downloader = [this](const std::string& url,
                                         std::function<void(std::string)> succeeded,
                                         std::function<void()> failed) {
            // A known file succeeds inside the download call, before it returns; other URLs wait
            // in the recorder. onDisk is read at each request, so entries added after Start count
            // for later requests.
            if (const auto found = onDisk.find(url); found != onDisk.end()) {
                succeeded(found->second);
                return;
            }
            downloads.Get()(url, std::move(succeeded), std::move(failed));
        };
        // Releases the service of an earlier Start, so a reference that call returned must not be
        // used any more.
        running = std::make_shared<CrossPromoService>(std::move(dependencies));
        running->Initialize();
        return *running;
    }

    // A waterfall entry; a creation's files are "https://cdn/<id>.html" and ".mp4" unless given.
    static WaterfallEntry Entry(const std::string& id, const std::string& placement = "default",
                                std::optional<std::string> host = std::nullopt,
                                std::optional<std::string> content = std::nullopt) {
        WaterfallEntry entry;
        entry.internalId = "com.example." + id;
        entry.targetPlacement = placement;
        entry.hostAssetUrl = host.value_or(HostUrl(id));
        const std::string video = content.value_or(ContentUrl(id));
        if (!video.empty()) entry.contentAssetsUrl[WaterfallEntry::ContentKey] = video;
        entry.impressionUrl = "https://track/impression/" + id;
        entry.clickUrl = "https://track/click/" + id;
        entry.displayName = "App " + id;
        entry.creationId = "creation-" + id;
        entry.mediaType = "video";
        entry.appStoreProductPageId = "page-" + id;
        entry.alternativeClickUrl = "";
        return entry;
    }
    static std::string HostUrl(const std::string& id) { return "https://cdn/" + id + ".html"; }
    static std::string ContentUrl(const std::string& id) { return "https://cdn/" + id + ".mp4"; }
    static std::string LocalHost(const std::string& id) { return "/cache/" + id + ".html"; }
    static std::string LocalContent(const std::string& id) { return "/cache/" + id + ".mp4"; }

    // Files of these creations arrive the moment they are asked for.
    void OnDisk(std::initializer_list<std::string> ids) {
        for (const std::string& id : ids) {
            onDisk[HostUrl(id)] = LocalHost(id);
            onDisk[ContentUrl(id)] = LocalContent(id);
        }
    }
    // Finishes the running download of a creation's files.
    void Arrive(const std::string& id) {
        // The video is completed first, and the page only if its download was started, since an
        // entry may have no page.
        downloads.Succeed(ContentUrl(id), LocalContent(id));
        for (const auto& started : downloads.started)
            if (started.url == HostUrl(id)) {
                downloads.Succeed(HostUrl(id), LocalHost(id));
                // Completing a download may start another and so change the list being walked;
                // leaving the loop here means the iterator is not used again.
                break;
            }
    }

    void Deliver(AdUnit unit, const std::vector<WaterfallEntry>& entries) {
        // Needs a successful Start, as source and the controller it looks up are used without a
        // check.
        source->Controller(unit)->SetWaterfallsData(entries);
    }
    AdQueue* Queue(AdUnit unit, const std::string& placement = "default") {
        auto controller =
            std::dynamic_pointer_cast<AdUnitControllerBase>(running->GetAdUnitController(unit));
        return controller ? controller->FindQueue(placement) : nullptr;
    }
    // Lets queued main-thread work (task continuations) run.
    void Pump() { ThreadUtility::InvokeAwaitingCallbacks(); }

    [[nodiscard]] int Count(engine::LogLevel level, std::string_view text) {
        int n = 0;
        // Compares the whole message, so one with something appended is not counted, and a test
        // can tell one message from none or two.
        for (const auto& entry : Log().Entries())
            if (entry.level == level && entry.message == text) ++n;
        return n;
    }

    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    std::vector<TargetKind> impressionKinds;
    std::vector<TargetKind> clickKinds;
    std::shared_ptr<FakeWaterfallSource> source;
    std::vector<std::shared_ptr<FakeImpressionTarget>> impressionTargets;
    std::vector<std::shared_ptr<FakeClickTarget>> clickTargets;
    RecordingDownloader downloads;
    std::map<std::string, std::string> onDisk;
    // Declared after the members that its downloader and factories use, so it is destroyed before
    // them.
    std::shared_ptr<CrossPromoService> running;
};

// A filter that answers from a set of installed packages and counts its queries.
class InstalledAppsFilter final : public IAdFilter {
  public:
    explicit InstalledAppsFilter(std::set<std::string> installed)
        : installed_(std::move(installed)) {}
    void Initialize() override {}
    void Deinitialize() override {}
    bool CanShowAd(const AdFilterArgs& args) override {
        ++queries;
        // With com.example.a in the set, its ad is refused and one for com.example.b is allowed.
        return !installed_.contains(args.bundleId);
    }
    int queries = 0;

  private:
    std::set<std::string> installed_;
};

}  // namespace crosspromo_test
