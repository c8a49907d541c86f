/*
 * Decides which outputs get a message and sends it to them. The configurations live in snapshots
 * that do not change their outputs once published: a change copies the current one under
 * writeMutex_, edits it, runs UpdateDefault, Seal and Publish, and retires the old one until no
 * reader holds it. Readers hold a snapshot through a hazard guard and take no lock to do so.
 * MayAccept's admission makes a quick decision per severity and call site, and Dispatch then
 * checks each output and formats the text once. What the rules say about a call site is cached in
 * a table shared by the snapshots and tagged with the snapshot's generation.
 */
#include "framework/logging/Logger.h"

#include <algorithm>
#include <functional>
#include <limits>

#include "framework/logging/DefaultOutputConfig.h"
#include "framework/logging/EngineLogOutput.h"
#include "framework/logging/LoggerOutputInitializer.h"
#include "framework/logging/LoggerOutputRegistry.h"

namespace tessary {

namespace {
// This is 4294967296, one more than the largest 32-bit unsigned value, so a 32-bit priority cannot
// reach it and `priority >= Never` is false.
constexpr std::uint64_t Never = std::uint64_t{1} << 32;
// The position in this array is the gate index. Gates, thresholds and the bits packed in Publish
// all use this order.
constexpr Severity GateSeverities[3] = {Severity::Info, Severity::Warning, Severity::Error};

// Counts the dots plus one: "A.B.C" has depth 3 and "A" has depth 1. An empty name also gives 1.
std::size_t Depth(const std::string& category) {
    return 1 + static_cast<std::size_t>(std::count(category.begin(), category.end(), '.'));
}
}  // namespace

// ---- LogMessage

LogMessage::LogMessage(const MessageArgs& args) noexcept
    : source_(&args), writer_([](const void* source, fmt::memory_buffer& out) {
          static_cast<const MessageArgs*>(source)->FormatTo(out);
      }) {
    // Without arguments the format is passed on as it stands, so braces in it are not interpreted.
    if (args.argsCount == 0) {
        text_ = args.format;
        writer_ = nullptr;
    }
}

// The result may point into `scratch`, so the buffer must stay alive and unchanged while the text
// is in use. A message without a writer returns its stored view and leaves the buffer alone.
std::string_view LogMessage::Text(fmt::memory_buffer& scratch) const {
    if (!writer_) return text_;
    scratch.clear();
    writer_(source_, scratch);
    return std::string_view(scratch.data(), scratch.size());
}

// ---- call sites

struct Logger::SiteResolution {
    // Lowest priority some output with rules accepts, per gate severity (Never: none).
    std::array<std::uint64_t, 3> threshold{Never, Never, Never};
    // Per output: the rule that decides for this site, null when none matches.
    std::vector<const CategoryConfig*> matched;
};

// The names and categories are filled in before the entry becomes visible and stay fixed
// afterwards. Only the cached generation and resolution change later, under the table's mutex.
struct Logger::SiteEntry {
    const char* function = nullptr;
    const char* file = nullptr;
    std::vector<std::string> categories;
    // The resolution made last, and the generation of the list it belongs to (0 while it is
    // being replaced). A reader holding that list may use it; others resolve on their own list.
    std::atomic<std::uint64_t> generation{0};
    // Not owned here: the snapshot it was made for owns it. The pointer may be left over from a
    // snapshot that has been freed, so the generation has to match before it is followed.
    std::atomic<const SiteResolution*> resolution{nullptr};
};

// Call sites by their function and file names (static strings, compared by address), with
// lock-free lookups and locked inserts. Past its limit the table stops caching.
class Logger::SiteTable {
  public:
    // Must be a power of two, because probing wraps around with the mask Capacity - 1.
    static constexpr std::size_t Capacity = 8192;
    // 6144 entries at most, so at least 2048 slots stay empty and a search for an unknown site
    // ends at one of them.
    static constexpr std::size_t Limit = Capacity * 3 / 4;

    // Entries are not removed, so the first empty slot on the probe path proves that the site is
    // absent. The acquire load pairs with the release store in FindOrAdd and makes the entry's
    // fields visible.
    [[nodiscard]] SiteEntry* Find(const CallSite& site) const {
        std::size_t slot = Hash(site);
        for (std::size_t probe = 0; probe < Capacity; ++probe, slot = (slot + 1) & (Capacity - 1)) {
            SiteEntry* entry = slots_[slot].load(std::memory_order_acquire);
            if (!entry) return nullptr;
            if (entry->function == site.Function() && entry->file == site.File()) return entry;
        }
        return nullptr;
    }

    // The entry for `site`, made with `derive` on first use; null when the table is full.
    template <class F>
    SiteEntry* FindOrAdd(const CallSite& site, F&& derive) {
        if (SiteEntry* entry = Find(site)) return entry;
        std::lock_guard lock(mutex_);
        // Looks again under the lock, since another thread may have added the site after the first
        // search.
        if (SiteEntry* entry = Find(site)) return entry;
        if (owned_.size() >= Limit) return nullptr;
        auto made = std::make_unique<SiteEntry>();
        made->function = site.Function();
        made->file = site.File();
        // Runs with the table's mutex held, so `derive` must not call back into an operation that
        // locks it.
        made->categories = derive();
        std::size_t slot = Hash(site);
        while (slots_[slot].load(std::memory_order_relaxed)) slot = (slot + 1) & (Capacity - 1);
        // Stored only after the entry is complete, because readers follow the pointer without a
        // lock.
        slots_[slot].store(made.get(), std::memory_order_release);
        owned_.push_back(std::move(made));
        return owned_.back().get();
    }

    // The site's resolution for snapshot `s`, or null when it has not been made yet.
    [[nodiscard]] const SiteResolution* FindResolution(const CallSite& site,
                                                       const Snapshot& s) const {
        const SiteEntry* entry = Find(site);
        return entry ? CachedResolution(*entry, s) : nullptr;
    }

    // The entry's cached resolution when it belongs to `s`. The generation read before and
    // after the resolution tells whether it was replaced in between.
    [[nodiscard]] static const SiteResolution* CachedResolution(const SiteEntry& entry,
                                                                const Snapshot& s) {
        if (entry.generation.load(std::memory_order_acquire) != s.generation) return nullptr;
        const SiteResolution* r = entry.resolution.load(std::memory_order_acquire);
        if (entry.generation.load(std::memory_order_acquire) != s.generation) return nullptr;
        return r;
    }

    // Resolve locks this mutex too, so that one lock guards the cached fields of the entries and
    // the resolutions owned by the snapshots.
    std::mutex& Mutex() noexcept { return mutex_; }

  private:
    // By the function name's address; the file tells sites apart only without qualified names.
    static std::size_t Hash(const CallSite& site) noexcept {
        // The multiplication spreads the address bits upwards and the shift by 51 keeps the top 13
        // bits, a number from 0 to 8191. That matches Capacity, so a larger table would also need
        // a smaller shift.
        const auto f =
            static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(site.Function()));
        return static_cast<std::size_t>(((f >> 3) * 0x9E3779B97F4A7C15ull) >> 51) & (Capacity - 1);
    }

    std::array<std::atomic<SiteEntry*>, Capacity> slots_{};
    std::mutex mutex_;
    // Owns the entries for the life of the table, so pointers returned by Find and FindOrAdd stay
    // valid that long.
    std::vector<std::unique_ptr<SiteEntry>> owned_;
};

namespace {
// An unknown function or a name that cannot be parsed gives an empty list. No rule matches an
// empty list, so such a site is not filtered by category.
std::vector<std::string> DeriveCategories(const CallSite& site) {
    if (!site.Function()) return {};
    const auto caller = ParseCallerName(site.Function(), CallSite::QualifiedNames || !site.File()
                                                             ? std::string_view()
                                                             : std::string_view(site.File()));
    return caller ? CategoriesOf(*caller) : std::vector<std::string>{};
}
}  // namespace

// ---- construction

Logger::Snapshot::Snapshot() = default;

// Defined here because destroying the owned resolutions needs the complete SiteResolution type.
Logger::Snapshot::~Snapshot() = default;

// Builds the first snapshot with only the built-in configuration. Nothing is published while
// Process runs, so a warning from it is dropped by Warn. The processed configuration is also kept
// in a member, from which RemoveConfig can restore it.
Logger::Logger() : sites_(std::make_unique<SiteTable>()) {
    auto initial = std::make_unique<Snapshot>();
    initial->autogenerate = true;
    const auto config = std::make_shared<DefaultOutputConfig>();
    if (auto processed = Process(*initial, config))
        builtInOutputConfiguration_ = std::move(*processed);
    initial->outputs.push_back(builtInOutputConfiguration_);
    UpdateDefault(*initial);
    Seal(*initial);
    Publish(std::move(initial));
}

Logger::~Logger() = default;  // no call may run any more

// Kept apart from the constructor so that the logger can be published before loaders run and log.
void Logger::LoadLoaderConfigurations() {
    if (!initializer_) initializer_ = std::make_unique<LoggerOutputInitializer>(*this);
    initializer_->LoadConfigs();
}

// ---- snapshots

std::unique_ptr<Logger::Snapshot> Logger::CopyCurrent() const {
    // The caller must hold writeMutex_. Only the outputs and the autogenerate flag are copied; the
    // default index, rule indexes, gates and generation have to be rebuilt by UpdateDefault, Seal
    // and Publish before readers see the copy.
    const Snapshot* current = current_.get();
    auto next = std::make_unique<Snapshot>();
    next->outputs = current->outputs;
    next->autogenerate = current->autogenerate;
    return next;
}

// The default is the first configuration that disables the built-in output, else the built-in one.
// With outputs X and Y where only Y disables it, the index is 1. If neither kind is present the
// index equals the number of outputs, which readers take as none.
void Logger::UpdateDefault(Snapshot& s) const {
    const auto first = [&s](auto&& predicate) {
        for (std::size_t i = 0; i < s.outputs.size(); ++i)
            if (predicate(s.outputs[i])) return i;
        return s.outputs.size();
    };
    s.defaultIndex = first([](const OutputConfiguration& o) { return o.disableBuiltInOutput; });
    if (s.defaultIndex == s.outputs.size())
        s.defaultIndex = first([this](const OutputConfiguration& o) {
            return o.config == builtInOutputConfiguration_.config;
        });
}

// Must run after the last change to `outputs`, because the rule indexes store positions in the
// sorted rules of each output.
void Logger::Seal(Snapshot& s) {
    s.rules.clear();
    s.rules.resize(s.outputs.size());
    for (std::size_t i = 0; i < s.outputs.size(); ++i) {
        const auto& rules = s.outputs[i].sortedCategories;
        for (std::size_t r = 0; r < rules.size(); ++r)
            s.rules[i].first.emplace(rules[r].category, r);
    }
    for (std::size_t g = 0; g < 3; ++g) {
        Gate gate;
        for (const auto& output : s.outputs) {
            if (!Overlaps(GateSeverities[g], output.typeFilter)) continue;
            // An output without rules, or with autogeneration off, takes the severity from any
            // call site, so no site has to be resolved. If neither flag gets set, no output wants
            // this severity.
            if (output.sortedCategories.empty() || !s.autogenerate)
                gate.acceptsWithoutCategories = true;
            else
                gate.needsCategories = true;
        }
        s.gates[g] = gate;
    }
}

void Logger::Publish(std::unique_ptr<Snapshot> next) {
    next->generation = ++generations_;
    // Each severity takes two bits, the lower for acceptsWithoutCategories and the upper for
    // needsCategories. If Info accepts directly and Error needs categories, the value is 1 + 32 =
    // 33.
    std::uint8_t gates = 0;
    for (std::size_t g = 0; g < 3; ++g) {
        if (next->gates[g].acceptsWithoutCategories)
            gates |= static_cast<std::uint8_t>(1u << (2 * g));
        if (next->gates[g].needsCategories) gates |= static_cast<std::uint8_t>(2u << (2 * g));
    }
    // Sequentially consistent, so that the check of the hazard slots below sees every reader
    // that still took the replaced list (see HazardGuard).
    snapshot_.store(next.get(), std::memory_order_seq_cst);
    gates_.store(gates, std::memory_order_release);
    // The replaced list may still be in use by a reader, so it is retired here and not freed.
    if (current_) retired_.push_back(std::move(current_));
    current_ = std::move(next);
    if (retired_.empty()) return;
    std::vector<const void*> held;
    HazardSlots::CollectHeld(held);
    // Frees the retired lists that no hazard slot holds. The others stay until a later Publish
    // finds them released.
    std::erase_if(retired_, [&held](const std::unique_ptr<const Snapshot>& s) {
        return std::find(held.begin(), held.end(), s.get()) == held.end();
    });
}

// Gives 1 when no replaced list is waiting to be freed.
std::size_t Logger::RetainedSnapshotCount() const {
    std::lock_guard lock(writeMutex_);
    return (current_ ? 1 : 0) + retired_.size();
}

// ---- configurations

std::optional<OutputConfiguration> Logger::Process(const Snapshot& s, const ConfigPtr& config) {
    // Configurations are compared by address, so two separate objects with the same content may
    // both be active.
    for (const auto& active : s.outputs)
        if (active.config == config) {
            Warn("You are trying to load already loaded config.");
            return std::nullopt;
        }

    OutputConfiguration made;
    made.config = config;
    made.typeFilter = config->TypeFilter();
    made.disableBuiltInOutput = config->DisableBuiltInOutput();
    const std::string configured = config->OutputProviderType();
    if (auto resolved = LoggerOutputRegistry::ResolveOutputType(configured)) {
        made.outputProviderType = std::move(*resolved);
    } else {
        made.outputProviderType = EngineLogOutput::FullName;
        Warn("Unknown logger output type '" + configured + "'; " + EngineLogOutput::FullName +
             " is used instead.");
    }
    // Configurations with the same output type share one output object. Each is still checked on
    // its own in Dispatch, so a message that two of them accept is written twice.
    for (const auto& active : s.outputs)
        if (active.outputProviderType == made.outputProviderType && active.output) {
            made.output = active.output;
            break;
        }
    if (!made.output) made.output = LoggerOutputRegistry::CreateOutput(made.outputProviderType);

    std::vector<CategoryConfig> sorted =
        config->Categories().value_or(std::vector<CategoryConfig>{});
    // Deeper categories come first, so a smaller index means a more specific rule: "A", "A.B.C",
    // "A.B" become "A.B.C", "A.B", "A". The stable sort keeps the configured order among equal
    // depths, which decides ties and which duplicate survives.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const CategoryConfig& a, const CategoryConfig& b) {
                         return Depth(a.category) > Depth(b.category);
                     });
    std::vector<std::string> duplicates;
    std::unordered_map<std::string, int> seen;
    std::vector<CategoryConfig> unique;
    unique.reserve(sorted.size());
    for (auto& rule : sorted) {
        // The first rule of a name is kept. The name is reported on its second appearance only, so
        // a category listed three times shows up once in the warning.
        const int count = ++seen[rule.category];
        if (count == 1)
            unique.push_back(std::move(rule));
        else if (count == 2)
            duplicates.push_back(rule.category);
    }
    if (!duplicates.empty()) {
        const std::string typeName = config->TypeName();
        // Captures locals by reference, which works because Dispatch has finished with the message
        // before they go out of scope.
        const auto build = [&typeName, &duplicates] {
            std::string text = "Output config '" + typeName + "' contains duplicate categories:\n";
            for (const auto& name : duplicates) text += name + "\n";
            text +=
                "First found category will be used and duplicates will be removed. Remove "
                "duplicates from config to get rid of this warning.";
            return text;
        };
        // Built only when an output accepts the warning.
        Dispatch(LogMessage(&build,
                            [](const void* source, fmt::memory_buffer& out) {
                                const std::string text =
                                    (*static_cast<const decltype(build)*>(source))();
                                out.append(text.data(), text.data() + text.size());
                            }),
                 DefaultPriority, Severity::Warning, nullptr, false, CallSite());
    }
    made.sortedCategories = std::move(unique);
    return made;
}

// Goes through the published snapshot and not the one being built, so the warning reaches the
// outputs that were active before the change.
void Logger::Warn(std::string_view text) {
    if (!snapshot_.load(std::memory_order_acquire)) return;  // still building the first list
    Dispatch(LogMessage(text), DefaultPriority, Severity::Warning, nullptr, false, CallSite());
}

// Null and already active configurations leave the list as it was. Process runs before the
// built-in entry is removed, so the new configuration can still share that entry's output object.
void Logger::AddConfig(const ConfigPtr& config) {
    if (!config) return;
    std::lock_guard lock(writeMutex_);
    auto next = CopyCurrent();
    auto processed = Process(*next, config);
    if (!processed) return;
    if (processed->disableBuiltInOutput)
        std::erase_if(next->outputs, [this](const OutputConfiguration& o) {
            return o.config == builtInOutputConfiguration_.config;
        });
    next->outputs.push_back(std::move(*processed));
    UpdateDefault(*next);
    Seal(*next);
    Publish(std::move(next));
}

void Logger::RemoveConfig(const ConfigPtr& config) {
    RemoveConfig(config.get());
}

void Logger::RemoveConfig(const ILoggerOutputConfig* config) {
    if (!config) return;
    std::lock_guard lock(writeMutex_);
    auto next = CopyCurrent();
    const auto it =
        std::find_if(next->outputs.begin(), next->outputs.end(),
                     [config](const OutputConfiguration& o) { return o.config.get() == config; });
    if (it == next->outputs.end()) return;
    // Read before the erase, which invalidates the iterator.
    const bool disabledBuiltIn = it->disableBuiltInOutput;
    next->outputs.erase(it);
    // The built-in output returns only when the last configuration that disables it is gone. If A
    // and B both disable it, removing A changes nothing for it and removing B appends it at the
    // end.
    if (disabledBuiltIn &&
        std::none_of(next->outputs.begin(), next->outputs.end(),
                     [](const OutputConfiguration& o) { return o.disableBuiltInOutput; }))
        next->outputs.push_back(builtInOutputConfiguration_);
    UpdateDefault(*next);
    Seal(*next);
    Publish(std::move(next));
}

// Readers below that find no free hazard slot (reads nested past HazardSlots::Depth) answer as
// with no configuration.
OutputConfiguration Logger::DefaultOutputConfiguration() const {
    // The result is returned as a copy, so it stays usable after the guard lets go of the
    // snapshot.
    const HazardGuard<Snapshot> guard(snapshot_);
    if (guard.Get() == nullptr) return builtInOutputConfiguration_;
    const Snapshot& s = *guard.Get();
    return s.defaultIndex < s.outputs.size() ? s.outputs[s.defaultIndex]
                                             : builtInOutputConfiguration_;
}

std::vector<OutputConfiguration> Logger::OutputConfigurations() const {
    const HazardGuard<Snapshot> guard(snapshot_);
    return guard.Get() != nullptr ? guard.Get()->outputs : std::vector<OutputConfiguration>{};
}

bool Logger::AutogenerateCategories() const {
    const HazardGuard<Snapshot> guard(snapshot_);
    return guard.Get() == nullptr || guard.Get()->autogenerate;
}

void Logger::SetAutogenerateCategories(bool on) {
    std::lock_guard lock(writeMutex_);
    // Returning early avoids a new generation, which would make the cached resolutions of all call
    // sites stale. current_ can be read directly because writeMutex_ is held.
    if (current_->autogenerate == on) return;
    auto next = CopyCurrent();
    next->autogenerate = on;
    UpdateDefault(*next);
    Seal(*next);
    Publish(std::move(next));
}

// ---- decisions

const Logger::SiteResolution* Logger::Resolve(const Snapshot& s, const CallSite& site) const {
    // Returns null when the site table is full; callers then fall back to Decide for each output.
    SiteEntry* entry = sites_->FindOrAdd(site, [&site, this] {
        derivedSites_.fetch_add(1, std::memory_order_relaxed);
        return DeriveCategories(site);
    });
    if (!entry) return nullptr;
    if (const SiteResolution* r = SiteTable::CachedResolution(*entry, s)) return r;

    // Protects both the entry's cached fields and the snapshot's ownedResolutions, which readers
    // of the same snapshot may extend at the same time.
    std::lock_guard lock(sites_->Mutex());
    // Point the entry at this list's resolution, made now unless an earlier call made it.
    const auto cache = [entry, &s](const SiteResolution* r) {
        // Generation 0 detaches the entry from its list while the pointer changes. The new
        // generation is stored last, with release, so a reader that sees it also sees the
        // resolution.
        entry->generation.store(0, std::memory_order_relaxed);
        entry->resolution.store(r, std::memory_order_release);
        entry->generation.store(s.generation, std::memory_order_release);
        return r;
    };
    if (const auto it = s.ownedResolutions.find(entry); it != s.ownedResolutions.end())
        return cache(it->second.get());
    auto made = std::make_unique<SiteResolution>();
    made->matched.assign(s.outputs.size(), nullptr);
    for (std::size_t i = 0; i < s.outputs.size(); ++i) {
        const auto& index = s.rules[i].first;
        std::size_t best = std::numeric_limits<std::size_t>::max();
        // The lowest index over all the site's categories wins, which is the deepest rule. With
        // rules "A.B", "A" and a site in both categories, index 0 decides and the rule for "A" is
        // not consulted.
        for (const auto& category : entry->categories)
            if (const auto it = index.find(category); it != index.end())
                best = std::min(best, it->second);
        if (best != std::numeric_limits<std::size_t>::max())
            made->matched[i] = &s.outputs[i].sortedCategories[best];
    }
    // The threshold is the lowest priority that gets through to at least one output. Outputs with
    // minimums 5 and 3 give 3, and Dispatch later drops a message of priority 3 for the first one.
    for (std::size_t g = 0; g < 3; ++g)
        for (std::size_t i = 0; i < s.outputs.size(); ++i) {
            const auto& output = s.outputs[i];
            if (!Overlaps(GateSeverities[g], output.typeFilter)) continue;
            // Stays 0 when no rule decides for this output, so it accepts the severity at any
            // priority.
            std::uint64_t threshold = 0;
            if (const CategoryConfig* rule = made->matched[i];
                rule && s.autogenerate && !output.sortedCategories.empty())
                threshold = Overlaps(GateSeverities[g], rule->logTypeFilter) ? rule->minimumPriority
                                                                             : Never;
            made->threshold[g] = std::min(made->threshold[g], threshold);
        }
    // Taken before the move, which leaves `made` empty. The snapshot becomes the owner and the
    // site entry only points to the resolution.
    const SiteResolution* r = made.get();
    s.ownedResolutions.emplace(entry, std::move(made));
    return cache(r);
}

// The guard is set up before Admit runs, so the decision is made on a list that stays held as long
// as the admission lives. This also keeps resolution_ valid for Dispatch.
Logger::Admission::Admission(const Logger& logger, int gateIndex, Priority priority,
                             const CallSite& site)
    : guard_(logger.snapshot_) {
    logger.Admit(*this, gateIndex, priority, site);
}

void Logger::Admit(Admission& admission, int gateIndex, Priority priority,
                   const CallSite& site) const {
    const Snapshot* s = admission.guard_.Get();
    if (s == nullptr) return;  // no list could be held: nothing is written
    // A negative index has no gate to consult, so the message is let through and Dispatch filters
    // it per output.
    if (gateIndex < 0) {
        admission.accepted_ = true;
        return;
    }
    const Gate& gate = s->gates[static_cast<std::size_t>(gateIndex)];
    // One such output is enough to accept. No resolution is recorded, so Dispatch resolves the
    // site itself if another output has rules.
    if (gate.acceptsWithoutCategories) {
        admission.accepted_ = true;
        return;
    }
    if (!gate.needsCategories) return;
    SiteAccepts(admission, *s, gateIndex, priority, site);
}

void Logger::SiteAccepts(Admission& admission, const Snapshot& s, int gateIndex, Priority priority,
                         const CallSite& site) const {
    if (const SiteResolution* r = sites_->FindResolution(site, s)) [[likely]] {
        // A single comparison covers all outputs. A threshold of Never rejects, and 0 accepts.
        admission.accepted_ = priority >= r->threshold[static_cast<std::size_t>(gateIndex)];
        admission.resolution_ = r;
        return;
    }
    SiteAcceptsFirstTime(admission, s, gateIndex, priority, site);
}

void Logger::SiteAcceptsFirstTime(Admission& admission, const Snapshot& s, int gateIndex,
                                  Priority priority, const CallSite& site) const {
    const SiteResolution* r = Resolve(s, site);
    // The table is full, so each output is decided in turn. `categories` is filled by the first
    // Decide that needs it and reused by the next ones. The admission carries no resolution, and
    // Dispatch makes the same decisions again.
    if (!r) {
        Categories categories;
        for (std::size_t i = 0; i < s.outputs.size(); ++i)
            if (Decide(s, i, priority, GateSeverities[gateIndex], categories, site)) {
                admission.accepted_ = true;
                return;
            }
        return;
    }
    admission.accepted_ = priority >= r->threshold[static_cast<std::size_t>(gateIndex)];
    admission.resolution_ = r;
}

// Accepts unless the type filter or a matching rule says no: an output without rules, a site
// without categories and categories without a rule all give true. `categories` is both input and
// output, so a caller looping over outputs derives them once.
bool Logger::Decide(const Snapshot& s, std::size_t index, Priority priority, Severity severity,
                    Categories& categories, const CallSite& site) const {
    const OutputConfiguration& output = s.outputs[index];
    if (!Overlaps(severity, output.typeFilter)) return false;
    if (output.sortedCategories.empty()) return true;
    if (!categories) {
        // With autogeneration off the rules apply only to categories that the caller supplied.
        if (!s.autogenerate) return true;
        if (site.Function()) {
            if (SiteEntry* entry = sites_->FindOrAdd(site, [&site, this] {
                    derivedSites_.fetch_add(1, std::memory_order_relaxed);
                    return DeriveCategories(site);
                }))
                categories = entry->categories;
            else
                categories = DeriveCategories(site);
        }
        if (!categories) return true;
    }
    if (categories->empty()) return true;
    const auto& ruleIndex = s.rules[index].first;
    std::size_t best = std::numeric_limits<std::size_t>::max();
    for (const auto& category : *categories)
        if (const auto it = ruleIndex.find(category); it != ruleIndex.end())
            best = std::min(best, it->second);
    if (best == std::numeric_limits<std::size_t>::max()) return true;
    const CategoryConfig& rule = output.sortedCategories[best];
    // Both conditions must hold. For a rule that allows only Error from priority 10, an Error at
    // 10 passes, an Error at 9 does not, and an Info fails at any priority.
    return Overlaps(severity, rule.logTypeFilter) && priority >= rule.minimumPriority;
}

bool Logger::CanDisplayLog(Priority priority, Severity severity, Categories& categories,
                           const CallSite& site) const {
    const HazardGuard<Snapshot> guard(snapshot_);
    if (guard.Get() == nullptr) return true;
    const Snapshot& s = *guard.Get();
    // Without a default configuration nothing restricts the message, so the answer is true.
    if (s.defaultIndex >= s.outputs.size()) return true;
    return Decide(s, s.defaultIndex, priority, severity, categories, site);
}

bool Logger::CanDisplayLog(const ILoggerOutputConfig* outputConfig, Priority priority,
                           Severity severity, Categories& categories, const CallSite& site) const {
    const HazardGuard<Snapshot> guard(snapshot_);
    if (guard.Get() == nullptr) return true;
    const Snapshot& s = *guard.Get();
    for (std::size_t i = 0; i < s.outputs.size(); ++i)
        if (s.outputs[i].config.get() == outputConfig)
            return Decide(s, i, priority, severity, categories, site);
    // The given configuration is not active, so none of its rules are applied.
    return true;
}

// ---- dispatch

void Logger::Dispatch(const LogMessage& message, Priority priority, Severity severity,
                      const engine::GameObject* context, bool hasContext, const CallSite& site,
                      const Admission* admission) {
    // Without an admission, this call holds the current list itself.
    const HazardGuard<Snapshot> guard =
        admission ? HazardGuard<Snapshot>() : HazardGuard<Snapshot>(snapshot_);
    // With an admission the list is already held, so no second hazard slot is taken and the same
    // list that accepted the message is used.
    const Snapshot* current = admission ? admission->guard_.Get() : guard.Get();
    if (!current) return;  // still building the first list
    const Snapshot& s = *current;
    // Backs `text` for all outputs in the loop and goes away on return, so an output that keeps
    // the message must copy it.
    fmt::memory_buffer scratch;
    std::string_view text;
    bool formatted = false;
    const SiteResolution* resolution = admission ? admission->resolution_ : nullptr;
    // Separate from the pointer, because a null resolution can also mean that the table was full.
    // Without the flag each output would try to resolve again.
    bool resolved = resolution != nullptr;
    Categories categories;  // used only when the site cannot be cached
    for (std::size_t i = 0; i < s.outputs.size(); ++i) {
        const OutputConfiguration& output = s.outputs[i];
        if (!Overlaps(severity, output.typeFilter)) continue;
        // Rules are skipped for a message without a function name, since no categories can be
        // derived from it.
        if (!output.sortedCategories.empty() && s.autogenerate && site.Function()) {
            if (!resolved) {
                resolution = Resolve(s, site);
                resolved = true;
            }
            if (resolution) {
                const CategoryConfig* rule = resolution->matched[i];
                if (rule &&
                    !(Overlaps(severity, rule->logTypeFilter) && priority >= rule->minimumPriority))
                    continue;
            } else if (!Decide(s, i, priority, severity, categories, site)) {
                continue;
            }
        }
        // Tested before the text is built, so a configuration without an output object causes no
        // formatting.
        if (!output.output) continue;
        // Formatting waits for the first output that accepts and is not repeated for the others.
        if (!formatted) {
            text = message.Text(scratch);
            formatted = true;
        }
        // The flag, not a null check, selects the overload, so a context given as null still
        // reaches the output as a context.
        if (hasContext)
            output.output->Log(text, priority, severity, context);
        else
            output.output->Log(text, priority, severity);
    }
}

// Passes no admission, so Dispatch holds the current snapshot itself and does all the filtering.
void Logger::Log(std::string_view message, Priority priority, Severity severity,
                 const CallSite& site) {
    Dispatch(LogMessage(message), priority, severity, nullptr, false, site);
}

void Logger::Log(std::string_view message, Priority priority, Severity severity,
                 const engine::GameObject* context, const CallSite& site) {
    Dispatch(LogMessage(message), priority, severity, context, true, site);
}

// The message only refers to `args`; formatting happens inside Dispatch, before this call returns.
void Logger::LogFormat(const MessageArgs& args, Priority priority, Severity severity,
                       const CallSite& site) {
    Dispatch(LogMessage(args), priority, severity, nullptr, false, site);
}

void Logger::LogFormat(const MessageArgs& args, Priority priority, Severity severity,
                       const engine::GameObject* context, const CallSite& site) {
    Dispatch(LogMessage(args), priority, severity, context, true, site);
}

}  // namespace tessary
