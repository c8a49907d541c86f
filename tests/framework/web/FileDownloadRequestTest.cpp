// File downloads against real local servers (nginx through the server script, and the
// fault-injecting server): every failure ends with its status and text and leaves the download
// directory empty; successes put the whole file under the destination name; cancellation, the
// inactivity time-out and the thread the handlers run on.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "framework/threading/ThreadUtility.h"
#include "framework/web/FileDownloadRequest.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/servers/FaultServer.h"
#include "tests/support/servers/NginxServer.h"

namespace {

namespace fs = std::filesystem;
using tessary::FileDownloaderStatusCode;
using tessary::FileDownloadRequest;
using tessary::ThreadUtility;
using test_servers::FaultServer;
using test_servers::FaultServerOptions;
using test_servers::NginxServer;
using Status = FileDownloaderStatusCode;

// The size of small.bin (204,800 bytes) and the size the success cases expect of it, so both sides
// change together.
constexpr std::size_t SmallFile = 200 * 1024;
// The upper limit of a single wait, not its usual length: a wait ends as soon as its condition
// holds. It lies above the 5,000 ms time-out of the tables and below the 60,000 ms default, so a
// transfer that only ends by the default time-out fails the test.
constexpr auto Deadline = std::chrono::seconds(20);

// The servers, started once per test process when first needed and stopped at its end.
struct Servers {
    // The directory is a function-local static declared before the flag, so it exists when the
    // lambda writes into it, and both are set up once even if several threads call this at the
    // same time.
    static const fs::path& Files() {
        static const test_servers::ScratchDir dir("zoofold-files");
        static const bool written = [] {
            // The temporary stream is destroyed at the end of the statement, which flushes and
            // closes the file before any server can read it.
            std::ofstream(dir.Path() / "small.bin", std::ios::binary)
                << FaultServer::PatternBytes(SmallFile);
            // 1,048,576 bytes, sixteen times the 64 KiB disk of the full-disk test.
            std::ofstream(dir.Path() / "large.bin", std::ios::binary)
                << FaultServer::PatternBytes(1024 * 1024);
            return true;
        }();
        (void)written;
        return dir.Path();
    }
    // Files() is evaluated before the server is constructed, so at exit the statics go in reverse:
    // first the server, then the directory it serves.
    static NginxServer& Nginx() {
        static NginxServer server(Files(), 120);
        return server;
    }
    static FaultServer& Faults() {
        static FaultServer server;
        return server;
    }
    // Options are fixed at construction, so each fault mode needs a server of its own. The same
    // path, /short/100000, ends in a reset here and in a truncated body on Faults().
    static FaultServer& Resets() {
        static FaultServer server(FaultServerOptions{.resetConnections = true});
        return server;
    }
    static FaultServer& TlsFaults() {
        static FaultServer server(FaultServerOptions{.tls = true});
        return server;
    }
};

// Reads in binary mode to keep each byte as stored. A file that cannot be opened gives an empty
// string, so a missing file shows up as a failed comparison and not as an exception.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// What a request raised, in order, and on which threads.
class Recorder {
  public:
    // Attach a recorder before StartDownload, because some failures are raised inside that call.
    // The handlers hold a plain pointer to the recorder, so it has to outlive the events; waiting
    // for Executed before the scope ends ensures that.
    explicit Recorder(FileDownloadRequest& request) {
        request.DownloadProgressChanged().Add([this] { Note("progress"); });
        // The values go to their own list and bypass Note, so this handler affects neither the
        // event order nor the two thread flags.
        request.DownloadProgressChangedTo().Add([this](float progress) {
            std::lock_guard lock(mutex_);
            progress_.push_back(progress);
            changed_.notify_all();
        });
        request.Succeded().Add([this] { Note("succeeded"); });
        request.Failed().Add([this] { Note("failed"); });
        request.Executed().Add([this] { Note("executed"); });
    }

    // The events after the progress reports, e.g. {"failed", "executed"}.
    [[nodiscard]] std::vector<std::string> Ends() const {
        std::lock_guard lock(mutex_);
        // Progress reports are left out because their number depends on how the data happens to
        // arrive, while the closing events can be compared exactly.
        std::vector<std::string> ends;
        for (const auto& event : events_)
            if (event != "progress") ends.push_back(event);
        return ends;
    }
    // Returns a copy made under the lock, so the caller can go through it while the transfer
    // thread adds more values.
    [[nodiscard]] std::vector<float> Progress() const {
        std::lock_guard lock(mutex_);
        return progress_;
    }
    // True as long as no event has come from another thread, which includes the case of no events
    // at all. Check Ends() as well to know that something was recorded.
    [[nodiscard]] bool AllOnMainThread() const {
        std::lock_guard lock(mutex_);
        return allOnMain_;
    }
    // Not the opposite of AllOnMainThread: with no events both are true, and with events from the
    // main thread and another one both are false.
    [[nodiscard]] bool NoneOnMainThread() const {
        std::lock_guard lock(mutex_);
        return noneOnMain_;
    }
    [[nodiscard]] bool Executed() const {
        std::lock_guard lock(mutex_);
        return executed_;
    }

    // Handlers on the transfer thread: waits for Executed.
    bool WaitExecuted() {
        std::unique_lock lock(mutex_);
        // The predicate is tested before the first wait, so an Executed raised earlier is not
        // missed, and a spurious wake-up does not end the wait. The result is false once Deadline
        // has passed.
        return changed_.wait_for(lock, Deadline, [this] { return executed_; });
    }
    // Waits for the first progress report.
    bool WaitProgress() {
        // Relies on DownloadProgressChangedTo alone, since only that handler fills progress_.
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, Deadline, [this] { return !progress_.empty(); });
    }
    // Handlers on the main thread: pumps until Executed has run there.
    bool PumpUntilExecuted() {
        const auto until = std::chrono::steady_clock::now() + Deadline;
        // Executed() takes the lock and gives it back in each round. It must not be held during
        // the pump: the handlers run on this same thread and lock the mutex again in Note, which
        // would deadlock.
        while (!Executed()) {
            if (std::chrono::steady_clock::now() > until) return false;
            ThreadUtility::InvokeAwaitingCallbacks();
            std::this_thread::yield();
        }
        return true;
    }

  private:
    void Note(const char* event) {
        // One lock covers the event, the flags and executed_, so a woken waiter never sees the
        // event without its thread result.
        std::lock_guard lock(mutex_);
        events_.emplace_back(event);
        // Asked inside the handler, so it tells which thread the request chose for this very
        // event.
        const bool onMain = ThreadUtility::IsMainThread();
        allOnMain_ = allOnMain_ && onMain;
        noneOnMain_ = noneOnMain_ && !onMain;
        // Compares the stored std::string; comparing the two char pointers would test addresses
        // and not text.
        if (events_.back() == "executed") executed_ = true;
        changed_.notify_all();
    }

    // Mutable so that the const getters can lock it too.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
    std::vector<float> progress_;
    // Both flags start true and can only be cleared, so one event on the wrong thread stays
    // visible to the end of the test.
    bool allOnMain_ = true;
    bool noneOnMain_ = true;
    bool executed_ = false;
};

class FileDownloadTest : public testing_support::EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // The thread running the test becomes the main thread, which IsMainThread and the
        // main-thread dispatch are measured against.
        ThreadUtility::SetMainThreadId();
        // Runs callbacks an earlier test may have left in the queue, so they do not fire during
        // this test's own pump.
        ThreadUtility::InvokeAwaitingCallbacks();
        fs::create_directories(Downloads());
    }

    [[nodiscard]] fs::path Downloads() const { return DataDir() / "downloads"; }
    [[nodiscard]] fs::path Destination() const { return Downloads() / "file.bin"; }
    // Every name in the download directory (temporary files included).
    [[nodiscard]] std::vector<std::string> Listing() const {
        // Directory iteration has no defined order, so compare the result only with an empty list
        // or a single name. Subdirectories are listed by name but not entered.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Downloads()))
            names.push_back(entry.path().filename().string());
        return names;
    }
};

// ---- failures: status, text, and nothing left behind

struct FaultCase {
    // Becomes part of the test's name, so it must be unique in the table and use only letters,
    // digits and underscores.
    const char* name;
    // A function and not a string, because the table is built during static initialisation: the
    // servers start only when a case runs and asks for its address.
    std::function<std::string()> url;
    Status status;
    // The exact text, or a part of it when `exact` is false.
    std::string text;
    bool exact = true;
    // In milliseconds. The stall cases lower it to 300 so that they end quickly.
    int timeout = 5000;
    // When false, the client gets no CA bundle from the test, so the local server's certificate
    // must be refused.
    bool trustTestCa = true;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name; otherwise it would
// dump the bytes of the struct.
void PrintTo(const FaultCase& fault, std::ostream* out) {
    *out << fault.name;
}

class FileDownloadFaultTest : public FileDownloadTest,
                              public testing::WithParamInterface<FaultCase> {};

TEST_P(FileDownloadFaultTest, FailsWithItsStatusAndTextAndLeavesNothing) {
    const FaultCase& fault = GetParam();
    FileDownloadRequest request(fault.url(), Destination().string(), fault.timeout);
    // The RedirectFromHttpsToHttp case talks to TlsFaults() first, so this bundle has to cover
    // that server too: otherwise the case would end with a certificate error before reaching the
    // redirect.
    if (fault.trustTestCa) request.Client().SetCaBundle(Servers::Nginx().CaFile().string());
    Recorder recorder(request);
    request.StartDownload();
    // An assertion and not an expectation: if Executed never came, the checks below would read a
    // request that is still running.
    ASSERT_TRUE(recorder.WaitExecuted());

    EXPECT_TRUE(request.Completed());
    EXPECT_EQ(request.StatusCode(), fault.status) << request.Error();
    if (fault.exact)
        EXPECT_EQ(request.Error(), fault.text);
    else
        EXPECT_NE(request.Error().find(fault.text), std::string::npos) << request.Error();
    // Exact equality also rules out a second failed event and a succeeded event next to it.
    EXPECT_EQ(recorder.Ends(), (std::vector<std::string>{"failed", "executed"}));
    EXPECT_TRUE(recorder.NoneOnMainThread());
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(Listing().empty()) << Listing().front();
}

std::string NginxHttps(const char* path) {
    return Servers::Nginx().HttpsUrl(path);
}

// The values follow the field order of FaultCase, so a case that changes a late field must spell
// out the earlier ones: UntrustedCertificate repeats the 5000 to reach trustTestCa. The two stalls
// differ in whether any body data came first (2,048 bytes or none) and must give the same status.
// TruncatedBody announces 100,000 bytes and delivers half, hence the 50,000 remaining.
const FaultCase FaultCases[] = {
    {"NotFound", [] { return Servers::Nginx().HttpUrl("missing.bin"); }, Status::BadWebRequest,
     "404", false},
    {"ServerError", [] { return Servers::Faults().Url("/status/500"); }, Status::ServerError, "500",
     false},
    {"Unavailable", [] { return Servers::Faults().Url("/status/503"); }, Status::ServerError, "503",
     false},
    {"StallLongerThanTheTimeout", [] { return Servers::Faults().Url("/stall/100000?after=2048"); },
     Status::Timeout, "Request timed out.", true, 300},
    {"NoResponseWithinTheTimeout", [] { return Servers::Faults().Url("/stall/100000?after=0"); },
     Status::Timeout, "Request timed out.", true, 300},
    // A transfer error while the status is 200 is recorded as UnknownError.
    {"ResetMidBody", [] { return Servers::Resets().Url("/short/100000"); }, Status::UnknownError,
     "reset", false},
    {"TruncatedBody", [] { return Servers::Faults().Url("/short/100000"); }, Status::UnknownError,
     "50000 bytes remaining", false},
    {"RedirectLoop", [] { return Servers::Faults().Url("/loop"); }, Status::BadWebRequest,
     "Too many redirects."},
    {"RedirectToFtp", [] { return Servers::Faults().Url("/to?url=ftp://127.0.0.1/file.bin"); },
     Status::BadWebRequest, "Redirect to a refused address: ftp://127.0.0.1/file.bin"},
    {"RedirectToLocalFile", [] { return Servers::Faults().Url("/to?url=file:///etc/passwd"); },
     Status::BadWebRequest, "Redirect to a refused address: file:///etc/passwd"},
    {"RedirectFromHttpsToHttp",
     [] { return Servers::TlsFaults().Url("/to?url=" + Servers::Nginx().HttpUrl("small.bin")); },
     Status::BadWebRequest, "Redirect to a refused address: http://", false},
    {"LocalFileAddress", [] { return std::string("file:///etc/passwd"); }, Status::BadWebRequest,
     "file", false},
    {"UntrustedCertificate", [] { return NginxHttps("small.bin"); }, Status::BadWebRequest,
     "certificate", false, 5000, false},
};

// The generator turns the case name into the suffix of the test name, e.g.
// Faults/FileDownloadFaultTest.FailsWithItsStatusAndTextAndLeavesNothing/NotFound, which can be
// used as a filter.
INSTANTIATE_TEST_SUITE_P(Faults, FileDownloadFaultTest, testing::ValuesIn(FaultCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(FileDownloadTest, StatusOfTheLastResponseIsKeptOnTheClient) {
    FileDownloadRequest notFound(Servers::Nginx().HttpUrl("missing.bin"), Destination().string());
    Recorder recorder(notFound);
    notFound.StartDownload();
    ASSERT_TRUE(recorder.WaitExecuted());
    // The client keeps the HTTP number itself, while the request reduces it to a category: the
    // same 404 is BadWebRequest in the NotFound case.
    EXPECT_EQ(notFound.Client().StatusCode(), 404);

    // No CA bundle is set here, so the TLS handshake fails before an HTTP response exists and the
    // client's status stays 0.
    FileDownloadRequest untrusted(Servers::Nginx().HttpsUrl("small.bin"),
                                  (Downloads() / "other.bin").string());
    Recorder untrustedRecorder(untrusted);
    untrusted.StartDownload();
    ASSERT_TRUE(untrustedRecorder.WaitExecuted());
    EXPECT_EQ(untrusted.Client().StatusCode(), 0);
}

// ---- successes

struct SuccessCase {
    const char* name;
    std::function<std::string()> url;
    // Also defines the expected content, since the file is compared with PatternBytes(size).
    std::size_t size;
    // In milliseconds, and measured against the gaps between data, as the trickle case shows.
    int timeout = 5000;
};

void PrintTo(const SuccessCase& success, std::ostream* out) {
    *out << success.name;
}

class FileDownloadSuccessTest : public FileDownloadTest,
                                public testing::WithParamInterface<SuccessCase> {};

TEST_P(FileDownloadSuccessTest, PutsTheWholeFileUnderTheDestinationName) {
    const SuccessCase& success = GetParam();
    FileDownloadRequest request(success.url(), Destination().string(), success.timeout);
    // Needed by the two cases that end on https; it has no bearing on plain http.
    request.Client().SetCaBundle(Servers::Nginx().CaFile().string());
    Recorder recorder(request);
    request.StartDownload();
    ASSERT_TRUE(recorder.WaitExecuted());

    // Stops here on failure, so the report shows the request's error and not a large content
    // mismatch.
    ASSERT_EQ(request.StatusCode(), Status::Success) << request.Error();
    EXPECT_TRUE(request.Completed());
    EXPECT_EQ(recorder.Ends(), (std::vector<std::string>{"succeeded", "executed"}));
    // The destination must be the only entry, so any temporary file has to be gone by the time
    // Executed is raised.
    EXPECT_EQ(Listing(), std::vector<std::string>{"file.bin"});
    EXPECT_EQ(ReadFile(Destination()), FaultServer::PatternBytes(success.size));
    // After redirects this is the status of the final response, not the 302 of a hop.
    EXPECT_EQ(request.Client().StatusCode(), 200);
    EXPECT_EQ(request.Client().ResponseHeader("Content-Type"), "application/octet-stream");

    const std::vector<float> progress = recorder.Progress();
    // Must stop the test, because back() below is undefined on an empty vector.
    ASSERT_FALSE(progress.empty());
    // Equal neighbours count as sorted, so a repeated value is allowed but a step backwards is
    // not.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_FLOAT_EQ(progress.back(), 1.0f);
    EXPECT_FLOAT_EQ(request.DownloadProgress(), 1.0f);
}

// The path /redirect/3 ends in a 1,024-byte body. In the trickle case, 320 bytes in chunks of 64
// make five chunks; each 100 ms gap is within the 300 ms limit although together they exceed it.
const SuccessCase SuccessCases[] = {
    {"Http", [] { return Servers::Nginx().HttpUrl("small.bin"); }, SmallFile},
    {"Https", [] { return Servers::Nginx().HttpsUrl("small.bin"); }, SmallFile},
    {"RedirectChain", [] { return Servers::Faults().Url("/redirect/3"); }, 1024},
    {"RedirectFromHttpToHttps",
     [] { return Servers::Faults().Url("/to?url=" + Servers::Nginx().HttpsUrl("small.bin")); },
     SmallFile},
    // Five chunks 100 ms apart take longer than the time-out: only time without data counts.
    {"TrickleSlowerThanTheTimeoutInTotal",
     [] { return Servers::Faults().Url("/trickle/320?chunk=64&every=100"); }, 320, 300},
};

INSTANTIATE_TEST_SUITE_P(Servers, FileDownloadSuccessTest, testing::ValuesIn(SuccessCases),
                         [](const auto& test) { return std::string(test.param.name); });

// Each pool thread keeps its connection: sequential downloads from one server open at most one
// connection per pool thread.
TEST_F(FileDownloadTest, SequentialDownloadsReuseConnections) {
    // A server of its own, so both counters start at zero and no other test adds to them.
    FaultServer server;
    // Hides the fixture's Downloads() inside this test, which is why the path below is built with
    // this->Downloads().
    constexpr int Downloads = 12;
    for (int i = 0; i < Downloads; ++i) {
        // Each round uses a new name, f0 to f11, because an existing destination would fail
        // without a transfer.
        FileDownloadRequest request(server.Url("/file/1000"),
                                    (this->Downloads() / ("f" + std::to_string(i))).string());
        Recorder recorder(request);
        request.StartDownload();
        // Waiting here makes the downloads sequential: the next request starts only after this one
        // has ended.
        ASSERT_TRUE(recorder.WaitExecuted());
        ASSERT_EQ(request.StatusCode(), Status::Success) << request.Error();
    }
    EXPECT_EQ(server.Requests(), static_cast<std::size_t>(Downloads));
    EXPECT_GE(server.Connections(), 1u);
    // One connection per request would give 12; the bound rejects that as long as the pool has
    // fewer than 12 threads.
    EXPECT_LE(server.Connections(), tessary::detail::ThreadPoolSize);
    // Closes the kept connections before the server goes.
    ThreadUtility::Pool().Stop();
}

// ---- the destination

TEST_F(FileDownloadTest, ExistingDestinationFailsAtOnceWithoutATransfer) {
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // request looks at the path.
    std::ofstream(Destination()) << "kept";
    // The server is shared with other tests, so only the difference in its counter means anything.
    const std::size_t requestsBefore = Servers::Faults().Requests();
    FileDownloadRequest request(Servers::Faults().Url("/file/100"), Destination().string());
    Recorder recorder(request);
    request.StartDownload();

    // Raised on the calling thread before StartDownload returns.
    EXPECT_TRUE(recorder.Executed());
    EXPECT_EQ(request.StatusCode(), Status::FileAlreadyExist);
    EXPECT_EQ(request.Error(), "Destination target file (" + Destination().string() +
                                   ") exists. Set OverwriteIfExists to true, if you want to enable "
                                   "file overwrites.");
    EXPECT_EQ(recorder.Ends(), (std::vector<std::string>{"failed", "executed"}));
    EXPECT_EQ(ReadFile(Destination()), "kept");
    // An unchanged count shows that the check of the destination comes before any contact with the
    // server.
    EXPECT_EQ(Servers::Faults().Requests(), requestsBefore);
}

TEST_F(FileDownloadTest, OverwriteReplacesTheExistingFileOnlyOnSuccess) {
    std::ofstream(Destination()) << "old";
    // The truncated body fails after data has arrived, which is the moment when writing straight
    // into the destination would already have destroyed the old content.
    FileDownloadRequest failing(Servers::Faults().Url("/short/1000"), Destination().string());
    failing.SetOverwriteIfExists(true);
    Recorder failingRecorder(failing);
    failing.StartDownload();
    ASSERT_TRUE(failingRecorder.WaitExecuted());
    EXPECT_EQ(failing.StatusCode(), Status::UnknownError);
    EXPECT_EQ(ReadFile(Destination()), "old");

    // A new object for the second attempt, since a request can be started only once.
    FileDownloadRequest request(Servers::Faults().Url("/file/100"), Destination().string());
    request.SetOverwriteIfExists(true);
    Recorder recorder(request);
    request.StartDownload();
    ASSERT_TRUE(recorder.WaitExecuted());
    EXPECT_EQ(request.StatusCode(), Status::Success) << request.Error();
    EXPECT_EQ(ReadFile(Destination()), FaultServer::PatternBytes(100));
    EXPECT_EQ(Listing(), std::vector<std::string>{"file.bin"});
}

TEST_F(FileDownloadTest, MissingDirectoriesOfTheDestinationAreMade) {
    // Neither a nor b exists at this point; only the download directory was made in SetUp.
    const fs::path nested = Downloads() / "a" / "b" / "file.bin";
    FileDownloadRequest request(Servers::Faults().Url("/file/10"), nested.string());
    Recorder recorder(request);
    request.StartDownload();
    ASSERT_TRUE(recorder.WaitExecuted());
    EXPECT_EQ(request.StatusCode(), Status::Success) << request.Error();
    EXPECT_EQ(ReadFile(nested), FaultServer::PatternBytes(10));
}

// A small tmpfs needs the right to mount (root); elsewhere the case is skipped.
class SmallDisk {
  public:
    explicit SmallDisk(const fs::path& where) : where_(where) {
        fs::create_directories(where_);
        // A failed mount is recorded and not thrown, so the test can skip itself. The size option
        // limits the file system to 65,536 bytes.
        mounted_ = ::mount("tmpfs", where_.c_str(), "tmpfs", 0, "size=64k") == 0;
    }
    ~SmallDisk() {
        // Unmounts only what this object mounted. MNT_DETACH takes the mount out of the tree even
        // if something still uses it, so the data directory can be cleaned up.
        if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
    }
    // A copy would unmount the same path a second time.
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    [[nodiscard]] bool Mounted() const noexcept { return mounted_; }

  private:
    fs::path where_;
    bool mounted_ = false;
};

TEST_F(FileDownloadTest, FullDiskFailsWithNoSpaceOnDiskAndLeavesNothing) {
    const fs::path disk = DataDir() / "small-disk";
    // Declared before the request, so it is destroyed after it and the disk stays mounted for the
    // request's whole life.
    SmallDisk small(disk);
    if (!small.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    const fs::path destination = disk / "large.bin";
    FileDownloadRequest request(Servers::Nginx().HttpUrl("large.bin"), destination.string());
    Recorder recorder(request);
    request.StartDownload();
    ASSERT_TRUE(recorder.WaitExecuted());

    EXPECT_EQ(request.StatusCode(), Status::NoSpaceOnDisk);
    EXPECT_EQ(request.Error(), "There is no space on the disk to download the file");
    EXPECT_TRUE(LogHas(engine::LogLevel::Error, "Can't start download, because disk is full"));
    // The part that did fit must be removed as well, not only kept from the final name.
    EXPECT_TRUE(fs::is_empty(disk));
}

// ---- constructors

TEST_F(FileDownloadTest, TargetDirectoryFormsResolveTheDestination) {
    using tessary::TargetDirectory;
    const std::string root = DataDir().string();
    // None of the requests in this test is started, so the addresses are never contacted; only the
    // resolved path and the time-out are looked at.
    FileDownloadRequest relative("http://127.0.0.1/x/y.png", "cache/z.png",
                                 TargetDirectory::PersistentDataPath);
    EXPECT_EQ(relative.DestinationPath(), root + "/cache/z.png");
    // Without a given name, the last part of the URL's path is used and the query is dropped:
    // /x/y.png?v=2 gives y.png.
    FileDownloadRequest byUrl("http://127.0.0.1/x/y.png?v=2", TargetDirectory::PersistentDataPath,
                              1234);
    EXPECT_EQ(byUrl.DestinationPath(), root + "/y.png");
    EXPECT_EQ(byUrl.Client().Timeout(), 1234);
    // Zero and negative time-outs both fall back to the default of 60,000 ms and do not mean "no
    // limit".
    FileDownloadRequest absolute("http://127.0.0.1/y.png", "/tmp/y.png", 0);
    EXPECT_EQ(absolute.Client().Timeout(), 60000);
    FileDownloadRequest negative("http://127.0.0.1/y.png", "/tmp/y.png", -5);
    EXPECT_EQ(negative.Client().Timeout(), 60000);
}

TEST_F(FileDownloadTest, UrlWithoutAFileNameFailsInsteadOfWritingTheDirectory) {
    // Three ways to have no usable name: a path ending in a slash, a last segment that means the
    // parent directory, and text that is no URL.
    for (const char* url : {"http://127.0.0.1/dir/", "http://127.0.0.1/dir/..", "not a url"}) {
        SCOPED_TRACE(url);
        FileDownloadRequest request(url, tessary::TargetDirectory::PersistentDataPath);
        Recorder recorder(request);
        request.StartDownload();
        // Checked without waiting: the failure has to be raised inside StartDownload.
        EXPECT_TRUE(recorder.Executed());
        EXPECT_EQ(request.StatusCode(), Status::BadWebRequest);
    }
}

TEST_F(FileDownloadTest, StartingTwiceIsAProgrammingError) {
    FileDownloadRequest request(Servers::Faults().Url("/file/10"), Destination().string());
    Recorder recorder(request);
    request.StartDownload();
    // Must throw whether the first transfer is still running or has already ended, as the test
    // does not control which.
    EXPECT_THROW(request.StartDownload(), std::logic_error);
    // The refused second call must not disturb the first transfer, which still has to report its
    // end.
    ASSERT_TRUE(recorder.WaitExecuted());
}

// ---- cancellation

TEST_F(FileDownloadTest, CancelBeforeAnyDataFailsAsCancelled) {
    FileDownloadRequest request(Servers::Faults().Url("/stall/100000?after=0"),
                                Destination().string());
    Recorder recorder(request);
    request.StartDownload();
    // May come before the transfer has even connected; the outcome must be the same as for a
    // cancel during the wait.
    request.CancelDownload();
    ASSERT_TRUE(recorder.WaitExecuted());
    EXPECT_EQ(request.StatusCode(), Status::WebRequestCanceled);
    // This text differs from GetMessage(WebRequestCanceled), which begins with "Web request"; both
    // wordings are pinned by tests.
    EXPECT_EQ(request.Error(), "Request has been cancelled.");
    EXPECT_EQ(recorder.Ends(), (std::vector<std::string>{"failed", "executed"}));
    EXPECT_TRUE(Listing().empty());
}

// The stall would last for the whole 60 s default time-out: the cancel has to wake the transfer.
TEST_F(FileDownloadTest, CancelMidTransferTakesEffectWhileTheTransferWaits) {
    FileDownloadRequest request(Servers::Faults().Url("/stall/100000?after=4096"),
                                Destination().string());
    Recorder recorder(request);
    request.StartDownload();
    // The server sends 4,096 bytes and then holds back the rest, so after the first report the
    // transfer is under way and cannot finish by itself.
    ASSERT_TRUE(recorder.WaitProgress());
    EXPECT_GT(request.DownloadProgress(), 0.0f);
    request.CancelDownload();
    ASSERT_TRUE(recorder.WaitExecuted());
    EXPECT_EQ(request.StatusCode(), Status::WebRequestCanceled);
    EXPECT_EQ(recorder.Ends(), (std::vector<std::string>{"failed", "executed"}));
    EXPECT_TRUE(Listing().empty());
}

TEST_F(FileDownloadTest, CancelAfterCompletionChangesNothing) {
    FileDownloadRequest request(Servers::Faults().Url("/file/100"), Destination().string());
    Recorder recorder(request);
    request.StartDownload();
    ASSERT_TRUE(recorder.WaitExecuted());
    // The status, the events and the file must all remain those of the finished download, with no
    // second Executed.
    request.CancelDownload();
    EXPECT_EQ(request.StatusCode(), Status::Success);
    EXPECT_EQ(recorder.Ends(), (std::vector<std::string>{"succeeded", "executed"}));
    EXPECT_EQ(ReadFile(Destination()), FaultServer::PatternBytes(100));
}

TEST_F(FileDownloadTest, DestroyingARunningRequestCancelsItSilently) {
    // Lives outside the block because the handler may only refer to something that outlasts the
    // request.
    bool raisedAfterDestruction = false;
    {
        FileDownloadRequest request(Servers::Faults().Url("/stall/100000?after=4096"),
                                    Destination().string());
        Recorder recorder(request);
        request.StartDownload();
        ASSERT_TRUE(recorder.WaitProgress());
        request.Failed().Add([&] { raisedAfterDestruction = true; });
    }
    // Stopping the pool waits for the transfer to wind up.
    ThreadUtility::Pool().Stop();
    // Read after the pool has stopped, when no transfer thread is left that could still raise the
    // event or write the flag.
    EXPECT_FALSE(raisedAfterDestruction);
    EXPECT_TRUE(Listing().empty());
}

// ---- where handlers run

TEST_F(FileDownloadTest, MainThreadDispatchRunsEveryHandlerOnTheMainThreadAtThePump) {
    FileDownloadRequest request(Servers::Faults().Url("/file/5000"), Destination().string());
    // Set before the start, so that it holds for every event of the transfer.
    request.SetDispatchEventsInMainThread(true);
    Recorder recorder(request);
    request.StartDownload();
    // The request finishes on its transfer thread; nothing is raised until the main thread pumps.
    const auto until = std::chrono::steady_clock::now() + Deadline;
    // Polls the request itself, because the recorder hears nothing before the pump. The loop must
    // not pump, or the two emptiness checks below would lose their meaning.
    while (!request.Completed() && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    ASSERT_TRUE(request.Completed());
    EXPECT_TRUE(recorder.Ends().empty());
    EXPECT_TRUE(recorder.Progress().empty());
    ASSERT_TRUE(recorder.PumpUntilExecuted());
    // This flag is also true without any events; the comparison of Ends() that follows proves that
    // there were some.
    EXPECT_TRUE(recorder.AllOnMainThread());
    EXPECT_EQ(recorder.Ends(), (std::vector<std::string>{"succeeded", "executed"}));
    EXPECT_FLOAT_EQ(recorder.Progress().back(), 1.0f);
}

TEST_F(FileDownloadTest, DefaultDispatchIsTakenFromTheStaticSettingAtConstruction) {
    // The setting is static and shared by the whole process, so this check depends on every other
    // test leaving it off.
    EXPECT_FALSE(FileDownloadRequest::DispatchEventsToMainThreadByDefault());
    FileDownloadRequest::SetDispatchEventsToMainThreadByDefault(true);
    FileDownloadRequest onMain("http://127.0.0.1/a.bin", Destination().string());
    // Puts the default back for later tests, and also shows that onMain keeps the value it took
    // when it was constructed.
    FileDownloadRequest::SetDispatchEventsToMainThreadByDefault(false);
    FileDownloadRequest offMain("http://127.0.0.1/a.bin", Destination().string());
    EXPECT_TRUE(onMain.DispatchEventsInMainThread());
    EXPECT_FALSE(offMain.DispatchEventsInMainThread());
}

// ---- status codes

TEST(FileDownloaderStatusCodeTest, HttpStatusMapsAtTheRangeBoundaries) {
    // Each range is probed on both sides of its edges: 200 to 299 is a success, 500 to 599 a
    // server error, and all other numbers tried, 0 and 600 included, are BadWebRequest.
    const std::pair<long, Status> cases[] = {
        {0, Status::BadWebRequest},   {199, Status::BadWebRequest}, {200, Status::Success},
        {299, Status::Success},       {300, Status::BadWebRequest}, {404, Status::BadWebRequest},
        {499, Status::BadWebRequest}, {500, Status::ServerError},   {599, Status::ServerError},
        {600, Status::BadWebRequest},
    };
    for (const auto& [http, expected] : cases)
        EXPECT_EQ(tessary::AnalyzeHttpStatusCode(http), expected) << http;
}

TEST(FileDownloaderStatusCodeTest, EveryCodeHasItsTextAndOthersNone) {
    EXPECT_EQ(tessary::GetMessage(Status::Timeout), "Request timed out.");
    EXPECT_EQ(tessary::GetMessage(Status::WebRequestCanceled), "Web request has been cancelled.");
    EXPECT_EQ(tessary::GetMessage(Status::FileAlreadyExist),
              "Destination target file exists. Set OverwriteIfExists to true, if you want to "
              "enable file overwrites");
    // A value without a text gives an empty result and no exception.
    EXPECT_TRUE(tessary::GetMessage(static_cast<Status>(3)).empty());
}

}  // namespace
