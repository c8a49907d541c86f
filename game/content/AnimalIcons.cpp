#include "game/content/AnimalIcons.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/ThreadPriority.h"
#include "engine/render/MeshLibrary.h"
#include "engine/render/MeshRasterizer.h"
#include "engine/render/TextureRequests.h"
#include "game/catalogue/AnimalDatabase.h"
#include "game/content/AnimalLook.h"
#include "game/content/AnimalModels.h"

namespace zoofold::content {

namespace {

struct Piece {
    std::string meshId;
    std::shared_ptr<const engine::Mesh> mesh;
    std::uint64_t meshHash = 0;
    glm::mat4 world;
    engine::Color color;
};

// What an icon shows; drawing it needs no engine.
struct IconScene {
    std::string name;
    int size = IconSize;
    std::vector<Piece> pieces;
    glm::mat4 viewProjection{1.0f};
};

// What the main thread hands over to make an icon on any thread: the animal's look (read from
// the catalogue) and the meshes its parts name, with their hashes.
struct IconOrder {
    std::string name;
    int size = IconSize;
    AnimalLook look;
    bool flying = false;
    std::map<std::string, std::pair<std::shared_ptr<const engine::Mesh>, std::uint64_t>,
             std::less<>>
        meshes;
};

std::uint64_t MeshHash(const engine::Mesh& m);

// Meshes never change once registered: each is hashed once per engine.
struct MeshHashes {
    std::map<const engine::Mesh*, std::pair<std::shared_ptr<const engine::Mesh>, std::uint64_t>>
        known;
};

IconOrder OrderIcon(engine::Engine& engine, const Animal& animal, int size) {
    IconOrder order;
    order.name = "Icons/" + animal.Icon;
    order.size = size;
    order.look = LookOf(animal);
    order.flying = animal.animation.IsFlyingType;
    RegisterAnimalArtMeshes(engine);
    auto& hashes = engine.State<MeshHashes>().known;
    for (const std::string& id : AnimalArtMeshIds())
        if (auto mesh = engine::MeshLibrary::Of(engine).Find(id)) {
            auto [it, fresh] = hashes.try_emplace(mesh.get(), mesh, 0);
            if (fresh) it->second.second = MeshHash(*mesh);
            order.meshes.emplace(id, std::pair{std::move(mesh), it->second.second});
        }
    return order;
}

IconScene SceneOf(const IconOrder& order) {
    IconScene scene;
    scene.name = order.name;
    scene.size = order.size;
    std::vector<Piece>& pieces = scene.pieces;
    for (ModelPiece& p : AnimalModelPieces(order.look, order.flying))
        if (const auto it = order.meshes.find(p.mesh); it != order.meshes.end())
            pieces.push_back(
                {std::move(p.mesh), it->second.first, it->second.second, p.world, p.colour});

    // Corners of the parts' unit boxes (capsules and cylinders are two units tall).
    std::vector<glm::vec3> corners;
    for (const Piece& p : pieces) {
        const bool tall = p.meshId.find("capsule") != std::string::npos ||
                          p.meshId.find("cylinder") != std::string::npos;
        const float halfY = tall ? 1.0f : 0.5f;
        for (int i = 0; i < 8; ++i)
            corners.push_back(
                glm::vec3(p.world * glm::vec4(i & 1 ? 0.5f : -0.5f, i & 2 ? halfY : -halfY,
                                              i & 4 ? 0.5f : -0.5f, 1)));
    }
    glm::vec3 lo(0.0f);
    glm::vec3 hi(0.0f);
    if (!corners.empty()) {
        lo = hi = corners.front();
        for (const glm::vec3& c : corners) {
            lo = glm::min(lo, c);
            hi = glm::max(hi, c);
        }
    }
    glm::vec3 centre = (lo + hi) * 0.5f;
    const float radius = std::max(0.5f, glm::length(hi - lo) * 0.5f);

    // Start from the bounding sphere, then twice re-centre and re-scale on the projected corners
    // so long and tall animals fill the icon alike.
    constexpr float Fov = 30.0f;
    constexpr float Fill = 0.86f;  // of the half-size, leaving a margin
    const float tanHalf = std::tan(glm::radians(Fov * 0.5f));
    const glm::vec3 direction = glm::normalize(glm::vec3(0.62f, 0.32f, 1.0f));
    float distance = radius / std::sin(glm::radians(Fov * 0.5f));
    glm::mat4 viewProjection{1.0f};
    for (int pass = 0; pass < 3; ++pass) {
        const glm::vec3 eye = centre + direction * distance;
        const glm::mat4 view = glm::lookAtLH(eye, centre, glm::vec3(0, 1, 0));
        const glm::mat4 projection =
            glm::perspectiveLH(glm::radians(Fov), 1.0f, distance * 0.05f, distance * 4.0f);
        viewProjection = projection * view;
        if (pass == 2 || corners.empty()) break;
        glm::vec2 nlo(1e9f);
        glm::vec2 nhi(-1e9f);
        for (const glm::vec3& c : corners) {
            const glm::vec4 clip = viewProjection * glm::vec4(c, 1);
            const glm::vec2 ndc = glm::vec2(clip) / std::max(clip.w, 1e-4f);
            nlo = glm::min(nlo, ndc);
            nhi = glm::max(nhi, ndc);
        }
        const glm::vec2 mid = (nlo + nhi) * 0.5f;
        const float half = std::max(nhi.x - nlo.x, nhi.y - nlo.y) * 0.5f;
        const glm::vec3 right = glm::vec3(glm::inverse(view) * glm::vec4(1, 0, 0, 0));
        const glm::vec3 up = glm::vec3(glm::inverse(view) * glm::vec4(0, 1, 0, 0));
        centre += (right * mid.x + up * mid.y) * (tanHalf * distance);
        distance *= std::max(0.2f, half / Fill);
    }

    scene.viewProjection = viewProjection;
    return scene;
}

engine::Texture DrawIcon(const IconScene& scene) {
    engine::RasterTarget target;
    target.Resize(scene.size, scene.size);
    target.ClearColor(engine::Color::Clear(), target.Bounds());
    target.ClearDepth(target.Bounds());
    engine::MeshRasterizer rasterizer;
    const engine::SceneLight light{};
    for (const Piece& p : scene.pieces)
        rasterizer.DrawMesh(target, target.Bounds(), *p.mesh, p.world, scene.viewProjection,
                            p.color, nullptr, light, false);
    return target.ToTexture(scene.name);
}

// FNV-1a over the bytes of everything that decides the icon's pixels.
class SceneHash {
  public:
    template <typename T>
    void Add(const T& value) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
        for (std::size_t i = 0; i < sizeof(T); ++i) h_ = (h_ ^ bytes[i]) * 1099511628211ull;
    }
    template <typename T>
    void AddAll(const std::vector<T>& values) {
        Add(values.size());
        for (const T& v : values) Add(v);
    }
    [[nodiscard]] std::uint64_t Value() const noexcept { return h_; }

  private:
    std::uint64_t h_ = 1469598103934665603ull;
};

std::uint64_t MeshHash(const engine::Mesh& m) {
    SceneHash h;
    h.AddAll(m.positions);
    h.AddAll(m.normals);
    h.AddAll(m.colors);
    h.AddAll(m.indices);
    h.Add(m.unlit);
    h.Add(m.doubleSided);
    return h.Value();
}

// Cache files: a tag line, the size, then the RGBA8 rows as they are (quicker to write and
// read back than a compressed picture).
constexpr char CacheTag[8] = {'Z', 'F', 'I', 'C', 'O', 'N', '1', '\n'};

std::optional<std::vector<std::uint8_t>> ReadCached(const std::filesystem::path& file, int size) {
    std::ifstream in(file, std::ios::binary);
    char tag[sizeof CacheTag] = {};
    std::int32_t dims[2] = {};
    if (!in.read(tag, sizeof tag) || !std::equal(tag, tag + sizeof tag, CacheTag)) return {};
    if (!in.read(reinterpret_cast<char*>(dims), sizeof dims) || dims[0] != size || dims[1] != size)
        return {};
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) *
                                     static_cast<std::size_t>(size) * 4);
    if (!in.read(reinterpret_cast<char*>(pixels.data()),
                 static_cast<std::streamsize>(pixels.size())))
        return {};
    if (in.peek() != std::char_traits<char>::eof()) return {};
    return pixels;
}

bool WriteCached(const std::filesystem::path& file, int size,
                 const std::vector<std::uint8_t>& pixels) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    const std::int32_t dims[2] = {size, size};
    out.write(CacheTag, sizeof CacheTag);
    out.write(reinterpret_cast<const char*>(dims), sizeof dims);
    out.write(reinterpret_cast<const char*>(pixels.data()),
              static_cast<std::streamsize>(pixels.size()));
    out.close();
    return static_cast<bool>(out);
}

// Icons drawn by worker threads; finished ones are filled in on the main thread before a frame's
// updates.
class IconQueue {
  public:
    struct Job {
        std::shared_ptr<engine::Texture> texture;  // handed out, filled in when done
        IconOrder order;
        std::filesystem::path dir;  // of the cache
        engine::Texture result;
        bool fromCache = false;
        std::int64_t asked = 0;  // frames begun before it was asked for
    };

    static IconQueue& Of(engine::Engine& engine) {
        auto& queue = engine.State<IconQueue>();
        if (!queue.engine_) {
            queue.engine_ = &engine;
            queue.hook_ = engine.BeforeUpdate.Add([&queue] { queue.Pump(); });
        }
        return queue;
    }
    IconQueue() = default;
    ~IconQueue() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
        if (engine_ && hook_) engine_->BeforeUpdate.Remove(hook_);
    }
    IconQueue(const IconQueue&) = delete;
    IconQueue& operator=(const IconQueue&) = delete;

    void Submit(std::unique_ptr<Job> job) {
        if (threads_.empty()) {
            // A core is left to the frames.
            const int n = std::clamp(engine::UsableCores() - 1, 1, 4);
            for (int i = 0; i < n; ++i) threads_.emplace_back([this] { Serve(); });
        }
        {
            std::lock_guard lock(mutex_);
            job->asked = frames_;
            waiting_.insert(job->asked);
            todo_.push_back(std::move(job));
            ++outstanding_;
        }
        wake_.notify_one();
    }
    // Fills in what is done; waits for the rest first in batch mode.
    // Fills in what is done; in batch mode it first waits for what was asked for before the
    // previous frame began, so an icon shows from the second frame after it was asked for.
    void Pump() {
        const std::int64_t frame = ++frames_;
        Collect(engine_->App().IsBatchMode() ? frame - 2 : -1);
    }
    // Waits for the icons asked for when at most `upTo` frames had begun, then fills in all
    // that are done.
    void Collect(std::int64_t upTo) {
        std::vector<std::unique_ptr<Job>> finished;
        {
            std::unique_lock lock(mutex_);
            done_.wait(lock, [&] { return waiting_.empty() || *waiting_.begin() > upTo; });
            finished.swap(finished_);
        }
        for (auto& job : finished) {
            *job->texture = std::move(job->result);
            job->texture->version = ++versions_;
            ++(job->fromCache ? work_.fromCache : work_.drawn);
        }
    }
    [[nodiscard]] int Pending() {
        std::lock_guard lock(mutex_);
        return outstanding_;
    }
    [[nodiscard]] IconWork Work() const noexcept { return work_; }

    // The cache file's name: a hash of everything that decides the icon's pixels.
    static std::string HashName(const IconScene& scene) {
        SceneHash h;
        h.Add(scene.size);
        h.Add(scene.viewProjection);
        const engine::SceneLight light{};
        h.Add(light);
        for (const Piece& p : scene.pieces) {
            h.Add(p.world);
            h.Add(p.color);
            h.Add(p.meshHash);
        }
        char name[32];
        std::snprintf(name, sizeof name, "%016llx.icon",
                      static_cast<unsigned long long>(h.Value()));
        return name;
    }

  private:
    void Serve() {
        // Icons are drawn in the time the frames leave.
        engine::LowerCurrentThreadPriority();
        for (;;) {
            std::unique_ptr<Job> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stop_ || !todo_.empty(); });
                if (stop_) return;
                job = std::move(todo_.front());
                todo_.pop_front();
            }
            Draw(*job);
            {
                std::lock_guard lock(mutex_);
                waiting_.erase(waiting_.find(job->asked));
                finished_.push_back(std::move(job));
                --outstanding_;
            }
            done_.notify_all();
        }
    }
    static void Draw(Job& job) {
        // The model's parts and the view are worked out here, off the main thread.
        const IconScene scene = SceneOf(job.order);
        const std::filesystem::path file = job.dir / HashName(scene);
        const int size = scene.size;
        if (auto cached = ReadCached(file, size)) {
            job.result.name = scene.name;
            job.result.width = job.result.height = size;
            job.result.pixels = std::move(*cached);
            job.fromCache = true;
            return;
        }
        job.result = DrawIcon(scene);
        // Written aside and renamed, so a reader never sees half a file; a cache that cannot be
        // written only costs the drawing next time.
        std::filesystem::path part = file;
        part += ".part-" + std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
        std::error_code ec;
        if (WriteCached(part, size, job.result.pixels)) std::filesystem::rename(part, file, ec);
        if (ec || std::filesystem::exists(part, ec)) std::filesystem::remove(part, ec);
    }

    engine::Engine* engine_ = nullptr;
    engine::CallbackToken hook_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<std::unique_ptr<Job>> todo_;
    std::vector<std::unique_ptr<Job>> finished_;
    int outstanding_ = 0;
    std::multiset<std::int64_t> waiting_;  // when the outstanding icons were asked for
    std::int64_t frames_ = 0;              // only on the main thread
    bool stop_ = false;
    std::uint64_t versions_ = 0;
    IconWork work_;
};

const Animal* FindByIcon(std::string_view icon) {
    if (!AnimalDatabase::Instance()) return nullptr;
    for (Animal* a : AnimalDatabase::AllAnimals())
        if (a->Icon == icon) return a;
    return nullptr;
}

}  // namespace

std::shared_ptr<const engine::Texture> RenderAnimalIcon(engine::Engine& engine,
                                                        const Animal& animal, int size) {
    return std::make_shared<engine::Texture>(DrawIcon(SceneOf(OrderIcon(engine, animal, size))));
}

std::filesystem::path IconCacheDirectory(engine::Engine& engine) {
    return engine.App().PersistentDataPath() / IconCacheFolder;
}

namespace {

// A transparent icon of the full size, handed out before its pixels exist (and holding none:
// most are never shown, and the rest are filled in soon).
std::shared_ptr<engine::Texture> Placeholder(const Animal& animal) {
    auto texture = std::make_shared<engine::Texture>();
    texture->name = "Icons/" + animal.Icon;
    texture->width = texture->height = IconSize;
    texture->transparent = true;
    return texture;
}

// Queues the drawing (or the cache read) that fills `texture` with `animal`'s icon.
void SubmitIcon(engine::Engine& engine, const Animal& animal,
                std::shared_ptr<engine::Texture> texture) {
    auto job = std::make_unique<IconQueue::Job>();
    job->order = OrderIcon(engine, animal, IconSize);
    job->dir = IconCacheDirectory(engine);
    std::error_code ec;
    std::filesystem::create_directories(job->dir, ec);
    job->texture = std::move(texture);
    IconQueue::Of(engine).Submit(std::move(job));
}

}  // namespace

std::shared_ptr<const engine::Texture> BuildAnimalIconLater(engine::Engine& engine,
                                                            std::string_view icon) {
    const Animal* animal = FindByIcon(icon);
    if (!animal) return nullptr;
    auto texture = Placeholder(*animal);
    SubmitIcon(engine, *animal, texture);
    return texture;
}

std::shared_ptr<const engine::Texture> BuildAnimalIconWhenShown(engine::Engine& engine,
                                                                std::string_view icon) {
    const Animal* animal = FindByIcon(icon);
    if (!animal) return nullptr;
    auto texture = Placeholder(*animal);
    // The record is looked up again when the work starts: the catalogue may have been replaced.
    engine::TextureRequests::Of(engine).WhenShown(
        texture, [&engine, id = std::string(icon), weak = std::weak_ptr<engine::Texture>(texture)] {
            const Animal* shown = FindByIcon(id);
            if (auto t = weak.lock(); t && shown) SubmitIcon(engine, *shown, std::move(t));
        });
    return texture;
}

int PendingAnimalIcons(engine::Engine& engine) {
    return IconQueue::Of(engine).Pending();
}

void FinishAnimalIcons(engine::Engine& engine) {
    IconQueue::Of(engine).Collect(std::numeric_limits<std::int64_t>::max());
}

IconWork AnimalIconWork(engine::Engine& engine) {
    return IconQueue::Of(engine).Work();
}

std::shared_ptr<const engine::Texture> BuildAnimalIcon(engine::Engine& engine,
                                                       std::string_view icon) {
    const Animal* animal = FindByIcon(icon);
    return animal ? RenderAnimalIcon(engine, *animal) : nullptr;
}

}  // namespace zoofold::content
