/*
 * Shows banner, interstitial and rewarded ads as engine panels and answers with listener events.
 * The show, hide and unload calls only record themselves and join a queue; ApplyPending later
 * drains it and builds or removes panels through Run. ResolveCreative turns a host page and JSON
 * content into a local picture or video, which BuildCreative puts on the panel. Events leave
 * through Send, which posts them to the platform thread. The mutex covers the queue, the listeners
 * and the rewarded length, but not banner_ and fullScreen_, so code that uses those two must stay
 * on one thread.
 */
#include "platform/android/WebViewAds.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "engine/media/VideoPlayer.h"
#include "engine/render/ImageDecoder.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/ScreenCover.h"
#include "engine/ui/UiFactory.h"
#include "platform/android/JavaObject.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

// Largest creative picture read, in bytes.
constexpr std::uintmax_t MaxPictureBytes = 32u * 1024u * 1024u;
// The banner's share of the screen width: the 320 x 50 banner shape.
constexpr float BannerAspect = 320.0f / 50.0f;
constexpr float ReferenceWidth = 1080.0f;

const char* KindName(WebViewAdKind kind) {
    switch (kind) {
        case WebViewAdKind::Banner:
            return "banner";
        case WebViewAdKind::Interstitial:
            return "interstitial";
        case WebViewAdKind::Rewarded:
            return "rewarded";
    }
    // Reached only by a value outside the enum.
    return "";
}

// Works byte by byte and keeps the length, so an offset found in the lowered copy is valid in the
// original too; FindTag relies on that. The cast to unsigned char is needed because std::tolower
// is undefined for negative values other than EOF.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The value of attribute `name` in the tag text `tag` (from '<' to '>'), if it has one.
std::optional<std::string> Attribute(std::string_view tag, std::string_view name) {
    // The name is searched in the lowered copy and the value cut from the original, so SRC= is
    // found and a path keeps its case. `name` itself must be in lower case.
    const std::string lower = Lower(tag);
    // Goes on past partial matches: in data-src the name follows a hyphen, and in srcset it is not
    // followed by '='. The first whole match decides the result.
    for (std::size_t at = lower.find(name); at != std::string::npos;
         at = lower.find(name, at + 1)) {
        // A whole attribute name: after a space, followed by '=' (spaces allowed around it).
        if (at == 0 || !std::isspace(static_cast<unsigned char>(lower[at - 1]))) continue;
        std::size_t p = at + name.size();
        while (p < tag.size() && std::isspace(static_cast<unsigned char>(tag[p]))) ++p;
        if (p >= tag.size() || tag[p] != '=') continue;
        ++p;
        while (p < tag.size() && std::isspace(static_cast<unsigned char>(tag[p]))) ++p;
        if (p >= tag.size()) return std::nullopt;
        if (tag[p] == '"' || tag[p] == '\'') {
            const auto end = tag.find(tag[p], p + 1);
            // An opening quote without its partner gives no value, not the rest of the tag.
            if (end == std::string::npos) return std::nullopt;
            return std::string(tag.substr(p + 1, end - p - 1));
        }
        // An unquoted value runs to the next space or '>', so <img src=a.png> gives a.png.
        std::size_t end = p;
        while (end < tag.size() && !std::isspace(static_cast<unsigned char>(tag[end])) &&
               tag[end] != '>')
            ++end;
        return std::string(tag.substr(p, end - p));
    }
    return std::nullopt;
}

// The text of the first tag `<name ...>` at or after `from`, with its start.
std::optional<std::pair<std::size_t, std::string_view>> FindTag(std::string_view page,
                                                                const std::string& lowerPage,
                                                                std::string_view name,
                                                                std::size_t from = 0) {
    // `lowerPage` must be Lower(page): the match is made in one and the text cut from the other at
    // the same offset.
    const std::string open = "<" + std::string(name);
    for (auto at = lowerPage.find(open, from); at != std::string::npos;
         at = lowerPage.find(open, at + 1)) {
        const auto next = at + open.size();
        if (next < lowerPage.size() && std::isalnum(static_cast<unsigned char>(lowerPage[next])))
            continue;  // <imgx>, <videos>
        const auto end = page.find('>', at);
        // With no '>' after this tag there is none after a later one either, so the search can end
        // here.
        if (end == std::string::npos) return std::nullopt;
        return std::make_pair(at, page.substr(at, end - at + 1));
    }
    return std::nullopt;
}

// substr cuts its length to what is there, so a text shorter than the prefix simply compares
// unequal.
bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The local path of a creative address: a path or a "file:" address; other schemes refused.
std::optional<std::string> LocalPath(std::string address, std::string& error) {
    if (StartsWith(address, "file://"))
        address.erase(0, 7);
    else if (StartsWith(address, "file:"))
        address.erase(0, 5);
    // A colon ahead of the first slash marks a scheme. An https address has its colon at 5 and its
    // slash at 6 and is refused; ads/a:b.png has its slash at 3 and its colon at 5 and passes.
    const auto colon = address.find(':');
    const auto slash = address.find('/');
    if (colon != std::string::npos && (slash == std::string::npos || colon < slash)) {
        error = "the creative is not a local file: " + address;
        return std::nullopt;
    }
    if (address.empty()) {
        error = "the creative has no address";
        return std::nullopt;
    }
    return address;
}

// Goes by the first bytes, not the file extension. The array starts zeroed, so a missing or empty
// file matches neither form and gives false.
bool LooksLikePicture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char head[4] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    const bool png = head[0] == 0x89 && head[1] == 'P' && head[2] == 'N' && head[3] == 'G';
    const bool jpeg = head[0] == 0xFF && head[1] == 0xD8;
    return png || jpeg;
}

// The largest size of aspect `width` x `height` inside `box`.
glm::vec2 Fit(glm::vec2 box, int width, int height) {
    // Without a usable size there is no aspect to keep, and the division below would be by zero,
    // so the whole box is taken.
    if (width <= 0 || height <= 0) return box;
    // The smaller ratio keeps both sides inside: 500 x 500 in a box of 1000 x 1500 gives 2 and 3,
    // so the result is 1000 x 1000.
    const float scale =
        std::min(box.x / static_cast<float>(width), box.y / static_cast<float>(height));
    return {static_cast<float>(width) * scale, static_cast<float>(height) * scale};
}

}  // namespace

WebViewAds::WebViewAds(engine::Engine& engine, VendorRecord& record, PlatformThread& thread,
                       android::JavaRuntime& java)
    : engine_(engine), record_(record), thread_(thread), java_(java) {}

WebViewAds::~WebViewAds() = default;

// Takes one of two routes to an address: the content's own member when there is no host page,
// otherwise the source of the page's first img or video tag with its placeholders filled in. Both
// then pass the same local-file checks. On failure the result is empty and `error` holds the
// reason.
std::optional<WebViewAds::Creative> WebViewAds::ResolveCreative(const std::string& hostPath,
                                                                const std::string& content,
                                                                std::string& error) {
    // The last argument turns exceptions off; malformed text then comes back as a discarded value,
    // which is not an object and is refused below.
    const auto values = nlohmann::json::parse(content, nullptr, false);
    if (!values.is_object()) {
        error = "the display content is not a JSON object";
        return std::nullopt;
    }
    std::string address;
    bool video = false;
    fs::path base;
    if (hostPath.empty()) {
        // No page: the content's creative is shown as it is.
        const auto it = values.find(AssetPlaceholder);
        if (it == values.end() || !it->is_string()) {
            error =
                std::string("the display content has no text member \"") + AssetPlaceholder + "\"";
            return std::nullopt;
        }
        address = it->get<std::string>();
    } else {
        std::string pageError;
        const auto pagePath = LocalPath(hostPath, pageError);
        if (!pagePath) {
            error = "host page: " + pageError;
            return std::nullopt;
        }
        std::error_code ec;
        // The error_code overloads report a missing or unreadable file through `ec` where the
        // plain ones would throw.
        const auto size = fs::file_size(*pagePath, ec);
        if (ec || !fs::is_regular_file(*pagePath, ec)) {
            error = "host page " + *pagePath + " cannot be read";
            return std::nullopt;
        }
        // Tested before the read, so an oversized page is not loaded into memory.
        if (size > MaxHostPageBytes) {
            error = "host page " + *pagePath + " is larger than " +
                    std::to_string(MaxHostPageBytes) + " bytes";
            return std::nullopt;
        }
        std::ifstream in(*pagePath, std::ios::binary);
        std::string page{std::istreambuf_iterator<char>(in), {}};
        // Comments name nothing: blanked out (offsets kept).
        for (auto at = page.find("<!--"); at != std::string::npos; at = page.find("<!--", at)) {
            // A comment that is never closed blanks the rest of the page. Overwriting the opening
            // mark is also what lets the loop move on, as the next search starts at the same
            // offset.
            const auto end = page.find("-->", at + 4);
            const auto stop = end == std::string::npos ? page.size() : end + 3;
            std::fill(page.begin() + static_cast<std::ptrdiff_t>(at),
                      page.begin() + static_cast<std::ptrdiff_t>(stop), ' ');
        }
        const std::string lower = Lower(page);
        auto img = FindTag(page, lower, "img");
        auto vid = FindTag(page, lower, "video");
        std::optional<std::string> src;
        // The tag that starts earlier wins: with a video at 120 and an img at 300, the video is
        // used and the img ignored.
        if (vid && (!img || vid->first < img->first)) {
            video = true;
            src = Attribute(vid->second, "src");
            // <video><source src="..."></video>
            if (!src)
                if (auto source = FindTag(page, lower, "source", vid->first))
                    src = Attribute(source->second, "src");
        } else if (img) {
            src = Attribute(img->second, "src");
        }
        if (!src || src->empty()) {
            error = "host page " + *pagePath + " has no <img> or <video> with a source";
            return std::nullopt;
        }
        // Every placeholder the content names is put in, its value as it stands.
        for (const auto& [key, value] : values.items()) {
            // An empty key would match at every position and the loop below would never end.
            // Values that are not text are passed over.
            if (!value.is_string() || key.empty()) continue;
            // The search resumes behind the inserted value. A value that contains its own key
            // would otherwise be expanded again without end.
            for (auto at = src->find(key); at != std::string::npos;
                 at = src->find(key, at + value.get_ref<const std::string&>().size()))
                src->replace(at, key.size(), value.get<std::string>());
        }
        // Has to wait until all keys are applied; a placeholder left over would otherwise end up
        // as part of a file name and fail with a less helpful message.
        if (src->find("$asset_path_") != std::string::npos) {
            error = "host page source " + *src + " names a placeholder the content does not give";
            return std::nullopt;
        }
        address = *src;
        base = fs::path(*pagePath).parent_path();
    }
    // Comes after the replacements because a value may itself bring in a scheme.
    auto path = LocalPath(address, error);
    if (!path) return std::nullopt;
    fs::path file(*path);
    // A relative source counts from the page's folder: ads/host.html with img/a.png gives
    // ads/img/a.png. Without a page `base` is empty and the path stays relative to the working
    // directory.
    if (file.is_relative() && !base.empty()) file = base / file;
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        error = "the creative " + file.string() + " is not a file";
        return std::nullopt;
    }
    Creative creative{file.string(), video};
    // No tag tells the kind here, so whatever does not begin like a PNG or JPEG is treated as a
    // video.
    if (hostPath.empty()) creative.video = !LooksLikePicture(creative.path);
    return creative;
}

// One slot per kind: a new listener replaces the former one, and null clears the slot.
void WebViewAds::SetAdEventListener(WebViewAdKind kind,
                                    std::shared_ptr<android::JavaProxy> listener) {
    record_.Append(Vendor, "SetAdEventListener",
                   {{"adUnit", KindName(kind)}, {"listener", listener != nullptr}});
    std::lock_guard lock(mutex_);
    listeners_[static_cast<int>(kind)] = std::move(listener);
}

void WebViewAds::ShowBanner(std::string id, std::string hostPath, std::string content) {
    // Recorded before the strings are moved into the queue; in the opposite order the record would
    // hold moved-from values. The other two show methods keep the same order.
    record_.Append(Vendor, "ShowBanner",
                   {{"id", id}, {"hostPath", hostPath}, {"content", content}});
    Queue({Call::Op::Show, WebViewAdKind::Banner, std::move(id), std::move(hostPath),
           std::move(content)});
}

void WebViewAds::HideBanner() {
    record_.Append(Vendor, "HideBanner", nlohmann::json::object());
    Queue({Call::Op::HideBanner, WebViewAdKind::Banner, {}, {}, {}});
}

void WebViewAds::UnloadBanner() {
    record_.Append(Vendor, "UnloadBanner", nlohmann::json::object());
    Queue({Call::Op::UnloadBanner, WebViewAdKind::Banner, {}, {}, {}});
}

void WebViewAds::ShowInterstitial(std::string id, std::string hostPath, std::string content) {
    record_.Append(Vendor, "ShowInterstitial",
                   {{"id", id}, {"hostPath", hostPath}, {"content", content}});
    Queue({Call::Op::Show, WebViewAdKind::Interstitial, std::move(id), std::move(hostPath),
           std::move(content)});
}

void WebViewAds::ShowRewarded(std::string id, std::string hostPath, std::string content) {
    record_.Append(Vendor, "ShowRewarded",
                   {{"id", id}, {"hostPath", hostPath}, {"content", content}});
    Queue({Call::Op::Show, WebViewAdKind::Rewarded, std::move(id), std::move(hostPath),
           std::move(content)});
}

void WebViewAds::SetRewardedSeconds(double seconds) {
    std::lock_guard lock(mutex_);
    // A negative length becomes 0, and a rewarded picture then counts as earned on the first
    // Update after it is shown. The value is read afresh each time, so a change also affects an ad
    // already on screen.
    rewardedSeconds_ = std::max(0.0, seconds);
}

// Keeps the order of arrival, so a show followed by an unload ends with no banner.
void WebViewAds::Queue(Call call) {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(call));
}

// Takes its texts by value because the task may run after the showing is gone. The task also holds
// `this`, so this object must outlive the tasks it has posted.
void WebViewAds::Send(WebViewAdKind kind, std::string adId, std::string eventId, std::string data) {
    // The web view answers from the platform thread, to the listener set by then.
    thread_.Post(
        [this, kind, adId = std::move(adId), eventId = std::move(eventId), data = std::move(data)] {
            std::shared_ptr<android::JavaProxy> listener;
            {
                // The pointer is copied under the lock and called without it, so a listener that
                // calls SetAdEventListener or a show method in turn does not block on the mutex.
                std::lock_guard lock(mutex_);
                listener = listeners_[static_cast<int>(kind)];
            }
            record_.Append(Vendor, "OnAdEventReceived",
                           {{"adUnit", KindName(kind)},
                            {"adId", adId},
                            {"eventId", eventId},
                            {"data", data},
                            {"delivered", listener != nullptr}});
            if (listener) java_.CallProxy(listener, "OnAdEventReceived", {adId, eventId, data});
        });
}

void WebViewAds::ApplyPending() {
    // Panels someone else destroyed (a test, a clean-up of every object) are gone for us too.
    if (banner_ && !banner_->root.Exists()) banner_.reset();
    if (fullScreen_ && !fullScreen_->root.Exists()) fullScreen_.reset();
    std::vector<Call> calls;
    {
        std::lock_guard lock(mutex_);
        // The swap frees the lock before Run, which can reach RewardedSecondsLeft through Update
        // and lock the same mutex. Calls queued meanwhile wait for the next ApplyPending.
        calls.swap(pending_);
    }
    for (const auto& call : calls) Run(call);
}

void WebViewAds::Run(const Call& call) {
    switch (call.op) {
        case Call::Op::Show:
            if (call.kind == WebViewAdKind::Banner)
                ShowBannerNow(call);
            else
                ShowFullScreenNow(call);
            return;
        case Call::Op::HideBanner:
            // Only an active banner answers, so a second hide sends nothing. The banner stays
            // loaded, and a later show with its id brings it back.
            if (banner_ && banner_->root.Exists() && banner_->root->ActiveSelf()) {
                banner_->root->SetActive(false);
                Send(WebViewAdKind::Banner, banner_->id, "hidden");
            }
            return;
        case Call::Op::UnloadBanner:
            if (banner_) {
                // Copied first, because Remove frees the showing that owns the id.
                const std::string id = banner_->id;
                Remove(banner_);
                Send(WebViewAdKind::Banner, id, "unloaded");
            }
            return;
    }
}

// Takes the owning pointer itself so that it can empty the slot, even when the panel is already
// gone. References to the showing are invalid afterwards.
void WebViewAds::Remove(std::unique_ptr<Showing>& showing) {
    if (!showing) return;
    if (showing->root.Exists()) engine_.Destroy(showing->root.Get());
    showing.reset();
}

// Ends the life of `showing` when it sits in a slot, so callers must return without touching it
// again. The event is sent before the removal because it reads the id from the showing.
void WebViewAds::ShowFailed(Showing& showing, const std::string& error) {
    engine_.Log().Warning(std::string("Web view ") + KindName(showing.kind) + " " + showing.id +
                          ": " + error);
    Send(showing.kind, showing.id, "shown", "false");
    if (banner_.get() == &showing)
        Remove(banner_);
    else if (fullScreen_.get() == &showing)
        Remove(fullScreen_);
}

// Fills `area` with the creative. On false the panel may be half built, and the callers hand it to
// ShowFailed for removal. On true a picture is ready, while a video still has to prepare;
// showing.video tells the caller which, and so who sends "shown".
bool WebViewAds::BuildCreative(Showing& showing, engine::GameObject& area, glm::vec2 box,
                               const Call& call, std::string& error) {
    const auto creative = ResolveCreative(call.hostPath, call.content, error);
    if (!creative) return false;
    auto& rect = engine::UiFactory::CreateRect(area, CreativeName);
    auto& image = rect.Owner().AddComponent<engine::RawImage>();
    // Keeps the creative from taking presses, which are meant for the button it sits on.
    image.raycastTarget = false;
    showing.creative = &rect.Owner();
    showing.video = creative->video;
    if (!creative->video) {
        std::error_code ec;
        const auto size = fs::file_size(creative->path, ec);
        if (ec || size > MaxPictureBytes) {
            error = "the creative " + creative->path + " cannot be read or is too large";
            return false;
        }
        std::ifstream in(creative->path, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        auto picture = engine::ImageDecoder::Decode(bytes, error);
        if (!picture) {
            // Reads the decoder's reason out of `error` before overwriting it.
            error = "the creative " + creative->path + " is not a picture: " + error;
            return false;
        }
        picture->name = showing.id;
        rect.SetSizeDelta(Fit(box, picture->width, picture->height));
        image.texture = std::make_shared<const engine::Texture>(std::move(*picture));
        return true;
    }
    // A video: "shown" goes out once its first frame is on screen, or "false" if it cannot play.
    auto texture = std::make_shared<engine::Texture>();
    texture->name = showing.id;
    image.texture = texture;
    rect.SetSizeDelta(box);
    auto& player = rect.Owner().AddComponent<engine::VideoPlayer>();
    player.audioOutputMode = engine::VideoAudioOutputMode::None;
    // Only a rewarded video plays once: it must be watched to its end.
    player.isLooping = showing.kind != WebViewAdKind::Rewarded;
    player.SetTargetTexture(texture);
    player.SetUrl(creative->path);
    // The player's handlers act on their own showing only, while it is on screen: a later one
    // may carry the same id.
    const WebViewAdKind kind = showing.kind;
    const std::uint64_t serial = showing.serial;
    // Interstitial and rewarded ads share one slot, so the kind finds the slot and the serial
    // settles identity. If ad 4 was closed and ad 5 took its place, a late event from 4 gets null.
    auto current = [this, kind, serial]() -> Showing* {
        Showing* s = kind == WebViewAdKind::Banner ? banner_.get() : fullScreen_.get();
        return s && s->serial == serial ? s : nullptr;
    };
    // The flag limits this to one answer per showing. The video's own size is known only now;
    // until then the creative fills the whole box.
    player.prepareCompleted.Add([this, current, box](engine::VideoPlayer& p) {
        Showing* s = current();
        if (!s || s->shownSent) return;
        s->shownSent = true;
        s->shownAt = thread_.Now();
        if (s->creative.Exists())
            if (auto* rt = s->creative->GetComponent<engine::RectTransform>())
                rt->SetSizeDelta(Fit(box, p.Width(), p.Height()));
        Send(s->kind, s->id, "shown", "true");
    });
    // Once "shown" has gone out, a later error is passed over here and the ad stays up.
    player.errorReceived.Add([this, current](engine::VideoPlayer&, const std::string& reason) {
        if (Showing* s = current(); s && !s->shownSent) ShowFailed(*s, reason);
    });
    player.loopPointReached.Add([current](engine::VideoPlayer& p) {
        // A rewarded video is watched once it reaches its end.
        if (Showing* s = current(); s && s->kind == WebViewAdKind::Rewarded && p.Passes() > 0)
            s->earned = true;
    });
    return true;
}

void WebViewAds::ShowBannerNow(const Call& call) {
    if (banner_) {
        // The id alone decides whether it is the same banner; the call's path and content are not
        // compared.
        if (banner_->id == call.id && banner_->root.Exists()) {
            // The same banner again, after a hide.
            banner_->root->SetActive(true);
            // A video still preparing sends nothing here; its prepareCompleted handler will.
            if (banner_->shownSent) Send(WebViewAdKind::Banner, call.id, "shown", "true");
            return;
        }
        // Another banner is still loaded: it is replaced.
        Send(WebViewAdKind::Banner, banner_->id, "override");
        Remove(banner_);
    }
    (void)engine::EventSystem::Of(engine_);
    // One step below the full-screen ads, which use SortOrder itself.
    engine::Canvas& canvas = engine::UiFactory::CreateCanvas(engine_, BannerName, SortOrder - 1);
    engine::GameObject& root = canvas.Owner();
    root.KeepAcrossLoads();
    banner_ = std::make_unique<Showing>();
    // Both slots draw from this counter, so a banner and a full-screen ad never share a serial.
    banner_->serial = ++serials_;
    banner_->kind = WebViewAdKind::Banner;
    banner_->id = call.id;
    banner_->root = &root;
    // 320 / 50 is 6.4, and 1080 / 6.4 gives a height of 168.75.
    const float height = ReferenceWidth / BannerAspect;
    engine::Button& area = engine::UiFactory::CreateButton(root, BannerClickAreaName);
    if (auto* back = area.Owner().GetComponent<engine::Image>())
        back->color = engine::Color::Black();
    auto& art = *area.Owner().GetComponent<engine::RectTransform>();
    art.SetAnchors({0.5f, 0.0f}, {0.5f, 0.0f});
    art.SetPivot({0.5f, 0.0f});
    art.SetAnchoredPosition({0.0f, 0.0f});
    art.SetSizeDelta({ReferenceWidth, height});
    area.Owner().AddComponent<engine::ScreenCover>();
    area.onClick.Add([this] { Click(WebViewAdKind::Banner); });
    std::string error;
    if (!BuildCreative(*banner_, area.Owner(), {ReferenceWidth, height}, call, error)) {
        ShowFailed(*banner_, error);
        return;
    }
    // A video has not been answered yet at this point; only a picture counts as shown straight
    // away.
    if (!banner_->video) {
        banner_->shownSent = true;
        banner_->shownAt = thread_.Now();
        Send(WebViewAdKind::Banner, call.id, "shown", "true");
    }
}

void WebViewAds::ShowFullScreenNow(const Call& call) {
    // An interstitial and a rewarded ad can't be up together: the later call is refused, not kept
    // for afterwards. It has no showing yet, so the answer is sent from the call and not through
    // ShowFailed.
    if (fullScreen_) {
        engine_.Log().Warning(std::string("Web view ") + KindName(call.kind) + " " + call.id +
                              ": another full-screen ad is on screen");
        Send(call.kind, call.id, "shown", "false");
        return;
    }
    const bool rewarded = call.kind == WebViewAdKind::Rewarded;
    (void)engine::EventSystem::Of(engine_);
    engine::Canvas& canvas = engine::UiFactory::CreateCanvas(
        engine_, rewarded ? RewardedPanelName : InterstitialPanelName, SortOrder);
    engine::GameObject& root = canvas.Owner();
    root.KeepAcrossLoads();
    fullScreen_ = std::make_unique<Showing>();
    fullScreen_->serial = ++serials_;
    fullScreen_->kind = call.kind;
    fullScreen_->id = call.id;
    fullScreen_->root = &root;
    // The backdrop takes every press: nothing under the ad can be reached.
    engine::UiFactory::CreateStretched(root, "Backdrop");
    root.Find("Backdrop")->AddComponent<engine::Image>().color = engine::Color::Black();
    // The click area and the creative's limits are the same box, so a fitted picture can't reach
    // beyond the button.
    const glm::vec2 box{1000.0f, 1500.0f};
    engine::Button& area = engine::UiFactory::CreateButton(root, ClickAreaName);
    if (auto* back = area.Owner().GetComponent<engine::Image>())
        back->color = engine::Color::Black();
    area.Owner().GetComponent<engine::RectTransform>()->SetSizeDelta(box);
    const WebViewAdKind kind = call.kind;
    area.onClick.Add([this, kind] { Click(kind); });
    if (rewarded) {
        auto& countdown = engine::UiFactory::CreateText(root, CountdownName, "", 56.0f);
        countdown.alignment = engine::TextAnchor::MiddleCenter;
        countdown.raycastTarget = false;
        auto& rt = *countdown.Owner().GetComponent<engine::RectTransform>();
        rt.SetAnchors({0.5f, 1.0f}, {0.5f, 1.0f});
        rt.SetPivot({0.5f, 1.0f});
        rt.SetAnchoredPosition({0.0f, -40.0f});
        rt.SetSizeDelta({700.0f, 120.0f});
    }
    // Close at any time; a rewarded ad closed before its end grants nothing.
    engine::Button& close = engine::UiFactory::CreateButton(root, CloseButtonName, "X");
    auto& crt = *close.Owner().GetComponent<engine::RectTransform>();
    crt.SetAnchors({1.0f, 1.0f}, {1.0f, 1.0f});
    crt.SetPivot({1.0f, 1.0f});
    crt.SetAnchoredPosition({-30.0f, -30.0f});
    crt.SetSizeDelta({120.0f, 120.0f});
    close.onClick.Add([this] { Close(); });
    std::string error;
    if (!BuildCreative(*fullScreen_, area.Owner(), box, call, error)) {
        ShowFailed(*fullScreen_, error);
        return;
    }
    if (!fullScreen_->video) {
        fullScreen_->shownSent = true;
        fullScreen_->shownAt = thread_.Now();
        Send(call.kind, call.id, "shown", "true");
    }
    // Fills the countdown at once for a rewarded picture, without waiting for the next Update; for
    // an interstitial it returns immediately.
    Update();
}

void WebViewAds::Update() {
    if (!fullScreen_ || fullScreen_->kind != WebViewAdKind::Rewarded) return;
    Showing& s = *fullScreen_;
    // shownSent has to be tested, as RewardedSecondsLeft also gives 0 before the ad is shown.
    // Videos are left out because they are earned through loopPointReached, not by the clock.
    if (!s.earned && s.shownSent && !s.video && RewardedSecondsLeft() <= 0) s.earned = true;
    if (!s.root.Exists()) return;
    // The seconds are rounded up: with a length of 30, shown at 100 and now at 112.4, 17.6 remain
    // and the text reads "Reward in 18". It stays empty until the ad is shown.
    if (auto* countdown = s.root->Find(CountdownName))
        if (auto* text = countdown->GetComponent<engine::Text>())
            text->text = s.earned      ? std::string("Reward earned")
                         : s.shownSent ? "Reward in " + std::to_string(static_cast<int>(
                                                            std::ceil(RewardedSecondsLeft())))
                                       : std::string();
}

// Zero has several meanings: no rewarded ad, one not shown yet, one already earned, or time run
// out. Callers that care must check the state as well.
double WebViewAds::RewardedSecondsLeft() const {
    if (!fullScreen_ || fullScreen_->kind != WebViewAdKind::Rewarded || fullScreen_->earned ||
        !fullScreen_->shownSent)
        return 0.0;
    const Showing& s = *fullScreen_;
    if (s.video) {
        const auto* player =
            s.creative.Exists() ? s.creative->GetComponent<engine::VideoPlayer>() : nullptr;
        // A video counts by its own length and position, not by rewardedSeconds_; the lower bound
        // holds if the position passes the length.
        return player ? std::max(0.0, player->Length() - player->Time()) : 0.0;
    }
    double length = 0;
    {
        std::lock_guard lock(mutex_);
        length = rewardedSeconds_;
    }
    return std::max(0.0, length - (thread_.Now() - s.shownAt));
}

void WebViewAds::Close() {
    if (!fullScreen_) return;
    // All three values are copied because Remove frees the showing before the event goes out.
    const WebViewAdKind kind = fullScreen_->kind;
    const std::string id = fullScreen_->id;
    const bool earned = fullScreen_->earned;
    record_.Append(Vendor, "close", {{"adUnit", KindName(kind)}, {"id", id}, {"rewarded", earned}});
    Remove(fullScreen_);
    // The data tells whether the reward was earned, "true" or "false"; an interstitial sends an
    // empty text.
    Send(kind, id, "hidden", kind == WebViewAdKind::Rewarded ? (earned ? "true" : "false") : "");
}

void WebViewAds::Click(WebViewAdKind kind) {
    const Showing* s = kind == WebViewAdKind::Banner ? banner_.get() : fullScreen_.get();
    // Presses are dropped until "shown" has been sent, so no click is reported for an ad still
    // loading.
    if (!s || !s->shownSent) return;
    record_.Append(Vendor, "click", {{"adUnit", KindName(kind)}, {"id", s->id}});
    Send(kind, s->id, "click");
}

bool WebViewAds::IsBannerOnScreen() const {
    // Also true while a video banner is still preparing, since its panel is already active.
    return banner_ && banner_->root.Exists() && banner_->root->ActiveSelf();
}

bool WebViewAds::IsShowing() const {
    // Tells that the slot is taken, which starts before "shown" is sent.
    return fullScreen_ != nullptr;
}

std::string WebViewAds::BannerId() const {
    // A hidden banner still gives its id; the text is empty only when none is loaded or its id is
    // empty.
    return banner_ ? banner_->id : std::string();
}

std::string WebViewAds::ShowingId() const {
    return fullScreen_ ? fullScreen_->id : std::string();
}

}  // namespace platform
