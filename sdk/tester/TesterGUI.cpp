/*
 * Turns a drag through the screen corners into showing or hiding a canvas of test buttons. OnStart
 * parses the configured sequence into sequenceArray_ and computes the corner thresholds; after
 * that OnUpdate feeds touch or pointer positions to TrackPosition, which appends to
 * inputSequence_, and CheckSequence toggles the overlay on a match. The canvas is built at the
 * first showing and from then on switched active or inactive. A button press goes through Press to
 * an SDK action, a service or a platform call. The first overlay registers itself in State(); a
 * second one marks itself duplicate_ and takes no part in updates.
 */
#include "sdk/tester/TesterGUI.h"

#include <algorithm>
#include <cctype>
#include <regex>

#include "analytics/IFirebaseService.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Screen.h"
#include "engine/ui/UiFactory.h"
#include "framework/config/EngineState.h"
#include "framework/services/Core.h"
#include "platform/android/JavaObject.h"
#include "remoteconfig/IFirebaseRemoteConfig.h"
#include "sdk/ads/IronSourceProvider.h"

namespace ravelin {

namespace {

struct TesterGUIState {
    TesterGUI* instance = nullptr;
};

TesterGUIState& State() {
    return tessary::EngineState<TesterGUIState>();
}

const char* CornerCode(ScreenCorner corner) {
    switch (corner) {
        case ScreenCorner::TopLeft:
            return "TL";
        case ScreenCorner::BottomLeft:
            return "BL";
        case ScreenCorner::TopRight:
            return "TR";
        case ScreenCorner::BottomRight:
            return "BR";
        case ScreenCorner::None:
            break;
    }
    return "";
}

// The search resumes after the inserted text, so a replacement is not scanned again. The text to
// find must not be empty: it would be found at each position and the loop would not end.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The callback lists the first showing logs, with their lines.
constexpr std::array<std::pair<const char*, const char*>, 12> LoggedLists{{
    {"VideoSuccessEvent", "TestRavelin :: VideoSuccessEvent"},
    {"VideoFailEvent", "TestRavelin :: VideoFailEvent"},
    {"VideoCancelEvent", "TestRavelin :: VideoCancelEvent"},
    {"VideoDisplayEvent", "TestRavelin :: VideoDisplayEvent"},
    {"VideoClickEvent", "TestRavelin :: VideoClickEvent"},
    {"InterstitialCloseEvent", "TestRavelin :: InterstitialCloseEvent"},
    {"InterstitialDisplayEvent", "TestRavelin :: InterstitialDisplayEvent"},
    {"InterstitialClickEvent", "TestRavelin :: InterstitialClickEvent"},
    {"InterstitialFailEvent", "TestRavelin :: InterstitialFailEvent"},
    {"BannerDisplayEvent", "TestRavelin :: BannerDisplayEvent"},
    {"LoginInGCSuccessfullEvent", "TestRavelin :: LoginInGCSuccessfullEvent event"},
    {"LoginInGCFailEvent", "TestRavelin :: LoginInGCFailEvent event"},
}};

// Hands a platform exception to the main looper thread's uncaught-exception handler, which ends
// the application the way a real crash does.
void RaiseTestCrash(engine::Engine& engine) {
    namespace android = platform::android;
    try {
        android::JavaObject exception =
            android::JavaObject::New("java.lang.Exception", "This is a test crash, ignore.");
        android::JavaObject looper = android::JavaClass("android.os.Looper")
                                         .CallStatic<android::JavaObject>("getMainLooper");
        android::JavaObject thread = looper.Call<android::JavaObject>("getThread");
        android::JavaObject handler =
            thread.Call<android::JavaObject>("getUncaughtExceptionHandler");
        handler.Call("uncaughtException", thread, exception);
    } catch (const std::exception& error) {
        engine.Log().Error(std::string("TesterGUI :: test crash failed :: ") + error.what());
    }
}

}  // namespace

TesterGUI* TesterGUI::Create(engine::GameObject& parent, Actions actions) {
    if (State().instance) return nullptr;
    engine::GameObject& object = parent.GetEngine().CreateObject(ObjectName, &parent);
    return &object.AddComponent<TesterGUI>(std::move(actions));
}

TesterGUI* TesterGUI::Instance() {
    return State().instance;
}

void TesterGUI::RecalculateScreenSize() {
    if (TesterGUI* gui = State().instance) gui->StartRoutine(gui->Recalculate());
}

// A second overlay created inside a frame is destroyed here; one created outside a frame is left
// for OnStart to destroy, and duplicate_ keeps OnUpdate idle until then.
void TesterGUI::OnCreate() {
    TesterGUIState& state = State();
    if (state.instance && state.instance != this) {
        // Destroyed in a frame: outside one, destroying would free this component at once,
        // while the engine is still adding it.
        duplicate_ = true;
        if (GetEngine().InFrame()) GetEngine().Destroy(&Owner());
        return;
    }
    state.instance = this;
    orientation_ = CurrentOrientation();
    if (!Owner().Parent()) Owner().KeepAcrossLoads();
}

void TesterGUI::OnDestroy() {
    // A duplicate must not clear the slot, which still belongs to the first overlay.
    if (!duplicate_ && State().instance == this) State().instance = nullptr;
}

void TesterGUI::OnStart() {
    if (duplicate_) {
        GetEngine().Destroy(&Owner());
        return;
    }
    std::string text = Sequence;
    if (text.empty() || text.back() != ';') text += ';';
    // toupper is undefined for negative values other than EOF, which a plain char can hold, hence
    // the cast to unsigned char first.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The alternative spellings are folded into the four codes before the check: "ul;dr;" ends up
    // as "TL;BR;".
    ReplaceAll(text, "UL", "TL");
    ReplaceAll(text, "DL", "BL");
    ReplaceAll(text, "DR", "BR");
    ReplaceAll(text, "UR", "TR");

    static const std::regex pattern("(TL;|TR;|BL;|BR;)+");
    std::smatch match;
    // regex_search also accepts a partial match, so the next branch compares the match with the
    // whole text: "TL;XX;" matches 3 of 6 characters and is rejected. After either error
    // sequenceArray_ stays empty, and CheckSequence then ignores the drags.
    if (!std::regex_search(text, match, pattern)) {
        GetEngine().Log().Error("Sequence is empty! You must enter a sequence!");
    } else if (match.position(0) != 0 || static_cast<std::size_t>(match.length(0)) != text.size()) {
        GetEngine().Log().Error(
            "Sequence is invalid. Not possible to unlock screen with this sequence.");
    } else {
        // Without the last semicolon the split yields no empty entry at the end. The default
        // sequence gives five entries: TL, TR, BR, BL, TL.
        text.pop_back();
        sequenceArray_.clear();
        std::size_t from = 0;
        for (std::size_t at = text.find(';'); at != std::string::npos; at = text.find(';', from)) {
            sequenceArray_.push_back(text.substr(from, at - from));
            from = at + 1;
        }
        sequenceArray_.push_back(text.substr(from));
    }
    ComputeThresholds();
    SetDrawing(!hidden_);
}

ScreenOrientation TesterGUI::CurrentOrientation() const {
    const engine::Screen& screen = engine::Screen::Of(GetEngine());
    return screen.Width() > screen.Height() ? ScreenOrientation::Landscape
                                            : ScreenOrientation::Portrait;
}

// The origin is at the bottom left, so the top corners have the larger y. With CornerSize 0.2 on a
// 1000 by 2000 screen, topLeft_ is (200, 1600) and bottomRight_ is (800, 400).
void TesterGUI::ComputeThresholds() {
    const engine::Screen& screen = engine::Screen::Of(GetEngine());
    const float w = static_cast<float>(screen.Width());
    const float h = static_cast<float>(screen.Height());
    const float c = CornerSize;
    topLeft_ = {c * w, (1 - c) * h};
    bottomLeft_ = {c * w, c * h};
    topRight_ = {(1 - c) * w, (1 - c) * h};
    bottomRight_ = {(1 - c) * w, c * h};
}

engine::Routine TesterGUI::Recalculate() {
    co_await engine::EndOfFrame{};
    co_await engine::EndOfFrame{};
    ComputeThresholds();
}

void TesterGUI::OnUpdate() {
    if (duplicate_) return;
    // Drawing follows the switch even when it changes while shown.
    if (canvas_.Exists() && canvas_->ActiveSelf() != (EnableGUI && !hidden_))
        canvas_->SetActive(EnableGUI && !hidden_);
    if (!EnableGUI) return;
    // Just a flip between portrait and landscape is noticed here; a resize that keeps the
    // orientation needs RecalculateScreenSize().
    if (const ScreenOrientation now = CurrentOrientation(); now != orientation_) {
        orientation_ = now;
        StartRoutine(Recalculate());
    }
    engine::Engine& engine = GetEngine();
    const engine::Input& input = engine.GetInput();
    // On a device the first touch alone is followed, and the return keeps the pointer branch below
    // from handling the same drag again.
    if (engine.App().IsMobilePlatform() && !engine.App().IsEditor() && input.TouchCount() > 0) {
        const engine::Touch& touch = input.Touches().front();
        if (touch.phase == engine::TouchPhase::Began)
            ResetTracking();
        else if (touch.phase == engine::TouchPhase::Moved)
            TrackPosition(touch.position);
        return;
    }
    // The press starts a new drag at the point it touches.
    if (input.PointerPressedThisFrame()) ResetTracking();
    if (input.PointerHeld()) TrackPosition(input.PointerPosition());
}

// The borders belong to the corners. On a 1000 by 2000 screen with CornerSize 0.2, the point (100,
// 1900) is TopLeft, while (500, 1900) lies between the corners and gives None.
ScreenCorner TesterGUI::Classify(glm::vec2 p) const noexcept {
    if (p.x <= topLeft_.x && p.y >= topLeft_.y) return ScreenCorner::TopLeft;
    if (p.x <= bottomLeft_.x && p.y <= bottomLeft_.y) return ScreenCorner::BottomLeft;
    if (p.x >= topRight_.x && p.y >= topRight_.y) return ScreenCorner::TopRight;
    if (p.x >= bottomRight_.x && p.y <= bottomRight_.y) return ScreenCorner::BottomRight;
    return ScreenCorner::None;
}

void TesterGUI::TrackPosition(glm::vec2 position) {
    const ScreenCorner corner = Classify(position);
    // Resting in a corner adds one entry however many frames it lasts. Leaving sets lastCorner_ to
    // None, so coming back to the same corner adds it again.
    if (corner == lastCorner_) return;
    if (corner != ScreenCorner::None) inputSequence_.emplace_back(CornerCode(corner));
    lastCorner_ = corner;
    CheckSequence();
}

void TesterGUI::CheckSequence() {
    if (sequenceArray_.empty()) return;
    // Keeps a sliding window as long as the sequence, so a wrong start does not spoil the drag:
    // BR, TL, TR, BR, BL, TL loses its first entry and then matches the default.
    while (inputSequence_.size() > sequenceArray_.size())
        inputSequence_.erase(inputSequence_.begin());
    if (inputSequence_ != sequenceArray_) return;
    // Cleared before toggling, so a further toggle needs a complete new sequence. A finger still
    // moving in the last corner supplies its first entry, because lastCorner_ is None again.
    ResetTracking();
    if (hidden_)
        ShowTesterGUI();
    else
        HideTesterGUI();
}

void TesterGUI::ResetTracking() {
    inputSequence_.clear();
    lastCorner_ = ScreenCorner::None;
}

void TesterGUI::ShowTesterGUI() {
    hidden_ = false;
    SetDrawing(true);
    Initialize();
}

void TesterGUI::HideTesterGUI() {
    hidden_ = true;
    SetDrawing(false);
}

// Hiding here means that the overlay is still hidden when it is enabled again.
void TesterGUI::OnDisable() {
    if (!hidden_) HideTesterGUI();
}

void TesterGUI::Initialize() {
    if (initialized_) return;
    // Set before the check below, so subscribing is attempted once; repeating it at later showings
    // would log each event several times.
    initialized_ = true;
    if (!actions_.subscribe) return;
    // The handlers capture the log and their line, not this overlay, so they do not depend on its
    // lifetime; the log itself must outlive them.
    engine::EngineLog* log = &GetEngine().Log();
    for (const auto& [list, line] : LoggedLists)
        actions_.subscribe(list, [log, text = line] { log->Info(text); });
}

void TesterGUI::SetDrawing(bool on) {
    if (on && !EnableGUI) on = false;
    if (on && !canvas_.Exists()) BuildCanvas();
    if (canvas_.Exists()) canvas_->SetActive(on);
}

void TesterGUI::BuildCanvas() {
    (void)engine::EventSystem::Of(GetEngine());
    engine::Canvas& canvas = engine::UiFactory::CreateCanvas(GetEngine(), CanvasName, SortOrder);
    engine::GameObject& root = canvas.Owner();
    root.SetParent(&Owner());
    canvas_ = &root;
    // One fifth of the screen wide, one tenth high, in rows of five from the top left.
    for (std::size_t i = 0; i < ButtonNames.size(); ++i) {
        engine::Button& button =
            engine::UiFactory::CreateButton(root, ButtonNames[i], ButtonNames[i]);
        // Button 7 has column 2 and row 1: it spans 0.4 to 0.6 across and 0.8 to 0.9 up the
        // screen.
        const float column = static_cast<float>(i % 5);
        const float row = static_cast<float>(i / 5);
        auto& rt = *button.Owner().GetComponent<engine::RectTransform>();
        rt.SetAnchors({column / 5.0f, 1.0f - (row + 1) / 10.0f},
                      {(column + 1) / 5.0f, 1.0f - row / 10.0f});
        // With zero size delta and offset the button fills its anchor area exactly, and so scales
        // with the screen.
        rt.SetSizeDelta({0.0f, 0.0f});
        rt.SetAnchoredPosition({0.0f, 0.0f});
        button.Owner().GetComponent<engine::Image>()->color = {0.15f, 0.15f, 0.2f, 0.85f};
        if (auto* label = button.Owner().Find("Label"))
            if (auto* text = label->GetComponent<engine::Text>()) {
                text->fontSize = 30.0f;
                text->color = engine::Color::White();
            }
        button.onClick.Add([this, i] { Press(i); });
    }
}

void TesterGUI::Press(std::size_t button) {
    // The choice is made by caption, not by index: ButtonNames can be reordered freely, but a
    // caption changed there must be changed here too, or its button does nothing.
    const std::string_view name = ButtonNames[button];
    if (name == "Show Video") {
        if (actions_.showRewarded) actions_.showRewarded(DefaultPlacement);
    } else if (name == "Show Interstitial") {
        if (actions_.showInterstitial) actions_.showInterstitial(DefaultPlacement);
    } else if (name == "Show Banner") {
        if (actions_.showBanner) actions_.showBanner();
    } else if (name == "Hide Banner") {
        if (actions_.hideBanner) actions_.hideBanner();
    } else if (name == "Exit Tester Mode") {
        HideTesterGUI();
    } else if (name == "Firebase Log Event") {
        if (auto* firebase = tessary::Core::GetService<tessary::IFirebaseService>())
            firebase->LogEvent("testEvent", tessary::EventParameters{
                                                {"keyA", 1.0f},
                                                {"keyB", std::string("val2")},
                                                {"keyC", std::int32_t{15}},
                                            });
    } else if (name == "Firebase Fetch RemoteConfig") {
        if (auto* remote = tessary::Core::GetService<tessary::IFirebaseRemoteConfigService>())
            remote->FetchRemoteConfig();
    } else if (name == "CRASH TEST") {
        RaiseTestCrash(GetEngine());
    } else if (name == "Show FPS") {
        if (actions_.showFPSCounter) actions_.showFPSCounter(0.8f, 0.75f);
    } else if (name == "Hide FPS") {
        if (actions_.hideFPSCounter) actions_.hideFPSCounter();
    } else if (name == "IronSource integration test") {
        IronSourceProvider::ValidateIntegration();
    } else if (name == "IronSource Testu Suite") {
        IronSourceProvider::LaunchTestSuite();
    }
}

}  // namespace ravelin
