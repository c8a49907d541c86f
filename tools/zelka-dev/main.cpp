// zelka-dev: the development cross-promotion server, on 127.0.0.1 (see ZelkaDevServer.h).
#include <signal.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <ctime>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/zelka-dev/ZelkaDevServer.h"

namespace {

// Writes `text` to `file` through a temporary name, so a reader never sees half of it.
void WriteWhole(const std::string& file, const std::string& text) {
    // The temporary name lies in the same directory as the target, so the rename stays within one
    // file system, where it replaces an existing file in one step.
    const std::string temporary = file + ".part";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes it
    // before the rename below. A named stream could still hold text in its buffer when the file
    // takes its final name.
    std::ofstream(temporary) << text;
    if (std::rename(temporary.c_str(), file.c_str()) != 0)
        throw std::runtime_error("cannot write " + file);
}

// The game's sandbox file with its servers section pointing at this server: `base` (another
// sandbox file, kept otherwise) or an empty one.
std::string SandboxFor(const std::string& base, const std::string& url, const std::string& caFile) {
    nlohmann::json sandbox = nlohmann::json::object();
    if (!base.empty()) {
        std::ifstream in(base);
        // With exceptions off, text that does not parse gives a discarded value instead of a
        // throw, so the check below can report it with the file's name.
        sandbox = nlohmann::json::parse(in, nullptr, false);
        if (sandbox.is_discarded() || !sandbox.is_object())
            throw std::runtime_error(base + ": not a JSON object");
    }
    // Indexing adds a null "servers" when there is none. Null or any other non-object is then
    // replaced by an empty object, while an existing object keeps its other keys. The reference
    // writes straight into `sandbox`.
    nlohmann::json& servers = sandbox["servers"];
    if (!servers.is_object()) servers = nlohmann::json::object();
    servers["crossPromo"] = url;
    servers["impressionEndpoint"] = url;
    // Without a CA file, a "caBundle" from the base sandbox stays as it was.
    if (!caFile.empty()) servers["caBundle"] = caFile;
    return sandbox.dump(2) + "\n";
}

std::vector<zelka_dev::PathRule> Rules(const std::vector<std::string>& texts) {
    std::vector<zelka_dev::PathRule> rules;
    // The first text that cannot be parsed throws out of here, which main turns into exit code 2.
    // Rules keep their command-line order.
    for (const std::string& text : texts) rules.push_back(zelka_dev::ParsePathRule(text));
    return rules;
}

}  // namespace

// Parses the options, starts the server, writes the sandbox and port files, then waits for a
// signal or for the server to end by itself. Returns 0 after a listing or a normal stop, 1 when
// starting or writing a file fails, and 2 when preparing the options or listing the creatives
// fails.
int main(int argc, char** argv) {
    CLI::App app{"zelka-dev: the development cross-promotion server, on 127.0.0.1."};
    zelka_dev::ZelkaDevOptions options;
    // Set before the option is declared, because capture_default_str below copies the value held
    // at that moment into the help text.
    std::string catalogue = zelka_dev::ZelkaDevServer::DefaultCatalogue().string();
    std::string creatives, record, certificate, key, portFile, sandboxOut, sandboxBase, sandboxCa;
    std::vector<std::string> statuses, latencies, failFirst;
    bool emptyQueues = false, listCreatives = false;
    // Half an hour, in place of the two minutes that ZelkaDevOptions has by default.
    double idleSeconds = 1800;
    unsigned keepAliveSeconds = 0;
    app.add_option("--port", options.port, "Port on 127.0.0.1 (0: any free one)")
        ->check(CLI::Range(0, 65535));
    app.add_option("--port-file", portFile, "Write the port to this file once listening");
    app.add_option("--sandbox-out", sandboxOut,
                   "Once listening, write a sandbox file for zoofold whose servers section points "
                   "here");
    app.add_option("--sandbox-base", sandboxBase, "... made from this sandbox file")
        ->check(CLI::ExistingFile);
    app.add_option("--sandbox-ca", sandboxCa, "... trusting this CA file (PEM)")
        ->check(CLI::ExistingFile);
    app.add_option("--tls-cert", certificate, "Serve HTTPS with this certificate (PEM)")
        ->check(CLI::ExistingFile);
    app.add_option("--tls-key", key, "... and this key (PEM)")->check(CLI::ExistingFile);
    app.add_option("--catalogue", catalogue, "The promoted apps (JSON)")
        ->capture_default_str()
        ->check(CLI::ExistingFile);
    app.add_option("--creatives", creatives, "Directory of the creatives (make-creatives.sh)")
        ->check(CLI::ExistingDirectory);
    app.add_option("--record", record, "Append every request as a JSON line to this file");
    app.add_option("--status", statuses, "PATH=CODE: answer PATH with status CODE (repeatable)");
    app.add_option("--latency", latencies, "[PATH=]MS: wait MS milliseconds before answering");
    app.add_option("--fail-first", failFirst, "[PATH=]N: the first N requests answer 503");
    app.add_option("--reset", options.resets, "PATH: cut the connection after the response head");
    app.add_option("--malformed", options.malformed, "PATH: answer with JSON that does not parse");
    app.add_option("--empty-queue", options.emptyQueues, "UNIT: answer this ad unit's queue empty")
        ->check(CLI::IsMember({"banner", "video", "interstitial", "rewarded", "*"}));
    app.add_flag("--empty-queues", emptyQueues, "Answer every queue empty");
    app.add_option("--answer-app", options.answerApp, "The \"app\" of queue answers");
    app.add_flag("--reject-impression-data", options.rejectImpressionData,
                 "Answer impression data with status \"error\"");
    app.add_option("--idle-timeout", idleSeconds,
                   "Stop after this many seconds without requests "
                   "(0: never)")
        ->capture_default_str()
        ->check(CLI::NonNegativeNumber);
    app.add_option("--keep-alive", keepAliveSeconds,
                   "Keep connections open this many seconds for the next request (0: one request "
                   "a connection; longer: a stop waits for idle connections up to this long)")
        ->capture_default_str();
    app.add_option("--max-requests", options.maxRequests,
                   "Stop after this many requests (0: no limit)");
    app.add_flag(
        "--list-creatives", listCreatives,
        "Print the creatives of the catalogue (file kind width height colour label) and exit");
    // On a parse error or --help this macro returns from main, so nothing below runs with
    // half-read options.
    CLI11_PARSE(app, argc, argv);

    try {
        if (listCreatives) {
            // The label is printed last because it may contain blanks: a reader splits off five
            // fields and takes the rest of the line.
            for (const auto& c : zelka_dev::ZelkaDevServer::Creatives(catalogue))
                std::cout << c.file << ' ' << c.kind << ' ' << c.width << ' ' << c.height << ' '
                          << c.colour << ' ' << c.label << '\n';
            return 0;
        }
        options.statuses = Rules(statuses);
        options.latencies = Rules(latencies);
        options.failFirst = Rules(failFirst);
        // Added to the units named with --empty-queue, so both options can be given together.
        if (emptyQueues) options.emptyQueues.push_back("*");
        options.catalogue = catalogue;
        options.creatives = creatives;
        options.recordFile = record;
        options.certificate = certificate;
        options.key = key;
        // Fractions of a second count: 1.5 becomes 1500 ms. 0 stays 0, which turns the time-out
        // off.
        options.idleTimeout = std::chrono::milliseconds(static_cast<long long>(idleSeconds * 1000));
        options.keepAlive = std::chrono::seconds(keepAliveSeconds);
    } catch (const std::exception& e) {
        std::cerr << "zelka-dev: " << e.what() << "\n";
        return 2;
    }

    // SIGTERM and SIGINT are taken here, not by a handler: the server threads never see them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // Must come before Start, since new threads inherit the signal mask of the thread that creates
    // them. A signal arriving during start-up stays pending until sigtimedwait below takes it.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    zelka_dev::ZelkaDevServer server;
    try {
        server.Start(options);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    std::cout << "zelka-dev: listening on " << server.Url("/") << std::endl;
    try {
        // These files can only be written after Start: with port 0 the real port is unknown until
        // then.
        if (!sandboxOut.empty())
            WriteWhole(sandboxOut, SandboxFor(sandboxBase, server.Url(""), sandboxCa));
        // Last: whoever waits for the port file finds the sandbox written.
        if (!portFile.empty()) WriteWhole(portFile, std::to_string(server.Port()) + "\n");
    } catch (const std::exception& e) {
        std::cerr << "zelka-dev: " << e.what() << "\n";
        server.Stop();
        return 1;
    }
    const timespec slice{0, 200 * 1000 * 1000};
    // The server can also end through its idle time-out or request count, which raises no signal.
    // Each wait therefore lasts at most 200 ms; on a time-out sigtimedwait returns -1, which
    // matches neither signal, and Running is asked again.
    while (server.Running()) {
        const int signal = sigtimedwait(&stopSignals, nullptr, &slice);
        if (signal == SIGTERM || signal == SIGINT) break;
    }
    // Reached after a signal and also when the server has ended by itself; Stop is idempotent, so
    // one call serves both.
    server.Stop();
    std::cout << "zelka-dev: stopped after " << server.Requests() << " requests" << std::endl;
    return 0;
}
