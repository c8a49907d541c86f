/*
 * Turns a shell script into a function call: the arguments are quoted into one command line, its
 * output is collected through a pipe, and the key=value lines become a map. The certificates are
 * made by such a call and kept in a scratch directory that lives until the process exits.
 */
#include "tests/support/servers/ServerScript.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <array>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace test_servers {

namespace {

// Single-quoted for the shell; the arguments are our own paths.
std::string Quote(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        // A single quote cannot be escaped inside single quotes, so it's becomes 'it'\''s': close,
        // escaped quote, reopen.
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

}  // namespace

ScratchDir::ScratchDir(std::string_view prefix) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp replaces the X characters in place, so afterwards pattern holds the real name.
    if (!mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::map<std::string, std::string> RunServerScript(const std::vector<std::string>& arguments) {
    std::string command = Quote(ZOOFOLD_SERVER_SCRIPT);
    for (const auto& argument : arguments) command += " " + Quote(argument);
    command += " 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) throw std::runtime_error("cannot run " + command);
    std::string output;
    std::array<char, 4096> buffer{};
    while (fgets(buffer.data(), buffer.size(), pipe.get())) output += buffer.data();
    // release() takes the pipe from its deleter, which would otherwise close it a second time.
    const int status = pclose(pipe.release());
    if (status != 0) throw std::runtime_error(command + " failed:\n" + output);
    std::map<std::string, std::string> values;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        // Splits at the first equals sign: a=b=c gives key a with value b=c.
        const auto equals = line.find('=');
        if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

TestCertificates::TestCertificates(const std::filesystem::path& directory) {
    const auto values = RunServerScript({"certs", directory.string()});
    caFile = values.at("ca_file");
    certificate = directory / "server.pem";
    key = directory / "server.key";
}

const TestCertificates& TestCertificates::Shared() {
    // Must precede certificates, whose constructor needs the path.
    static const ScratchDir directory("zoofold-test-ca");
    static const TestCertificates certificates(directory.Path());
    return certificates;
}

}  // namespace test_servers
