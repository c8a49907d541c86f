// The vendor record through the real binary: every run appends to it (never rewrites it),
// `zoofold events` prints it and filters by vendor, and a bad sandbox file stops the runner
// with exit 1 naming the file and the fault.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/EngineFixture.h"
#include "tests/support/RunZoofold.h"

namespace {

using testing_support::RunZoofold;

// Drives the real binary against one temporary data directory and looks at the vendor record in
// two ways: the raw file through Record, and the printed form of `zoofold events` through Lines.
// The raw text shows whether earlier bytes survive a later run, while the printed lines are split
// into fields to check their contents. Sandbox files are written into the same directory.
class VendorEventsTest : public ::testing::Test {
  protected:
    testing_support::TempDir dir{"zoofold-events"};
    std::string DirArg() const { return "--data-dir '" + dir.Path().string() + "'"; }
    std::string Write(const std::string& name, const std::string& text) {
        const auto path = dir.Path() / name;
        std::ofstream(path) << text;
        return path.string();
    }
    // If the file does not exist, nothing is copied and the result is empty, which the bad-sandbox
    // test relies on. Binary mode keeps the bytes unchanged for the prefix comparison.
    std::string Record() const {
        std::ifstream in(dir.Path() / "vendor-log.jsonl", std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
};

TEST_F(VendorEventsTest, RunsAppendToTheRecordAndEventsPrintsIt) {
    // Asked before any run, `events` has no record to read and must say so with status 1, not
    // print an empty list.
    auto none = RunZoofold("events " + DirArg());
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.out.find("no vendor record in"), std::string::npos) << none.out;

    auto first = RunZoofold("--headless --frames 3 --screen Boot " + DirArg());
    ASSERT_EQ(first.status, 0) << first.out;
    const std::string afterFirst = Record();
    const std::string sandbox =
        Write("sandbox.json", R"({"device": {"language": "de", "region": "AT"}})");
    auto second =
        RunZoofold("--headless --frames 3 --screen Boot --sandbox '" + sandbox + "' " + DirArg());
    ASSERT_EQ(second.status, 0) << second.out;
    const std::string afterSecond = Record();
    // The old text must be an exact prefix of the new, which a rewritten record would break. The
    // size check then rules out a second run that added nothing.
    EXPECT_TRUE(afterSecond.starts_with(afterFirst));
    EXPECT_GT(afterSecond.size(), afterFirst.size());

    auto printed = RunZoofold("events --vendor device " + DirArg());
    ASSERT_EQ(printed.status, 0) << printed.out;
    const auto lines = Lines(printed.out);
    // Two runs, one device line each.
    ASSERT_EQ(lines.size(), 2u) << printed.out;
    for (const auto& line : lines) {
        // time<TAB>vendor<TAB>call<TAB>arguments
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
        ASSERT_EQ(fields.size(), 4u) << line;
        EXPECT_EQ(fields[0].back(), 'Z');
        EXPECT_EQ(fields[1], "device");
        EXPECT_EQ(fields[2], "boot");
        EXPECT_EQ(fields[3].front(), '{');
    }
    // Lines come oldest first, so lines[0] is the run without a sandbox file and shows the
    // built-in values.
    EXPECT_NE(lines[0].find(R"("sandbox":"built-in")"), std::string::npos);
    EXPECT_NE(lines[0].find(R"("language":"en")"), std::string::npos);
    // The culture joins the two sandbox values, "de" and "AT", into "de-AT".
    EXPECT_NE(lines[1].find(R"("culture":"de-AT")"), std::string::npos);
    EXPECT_NE(lines[1].find(sandbox), std::string::npos);

    // Once a record exists, filtering by another vendor succeeds and leaves the device lines out.
    auto other = RunZoofold("events --vendor facebook " + DirArg());
    EXPECT_EQ(other.status, 0);
    EXPECT_EQ(other.out.find("\tdevice\t"), std::string::npos) << other.out;
}

TEST_F(VendorEventsTest, ABadSandboxStopsTheRunnerNamingTheFileAndTheFault) {
    struct Case {
        std::string file;
        std::string fault;
    };
    // The three rows fail at successive stages: the file is never written, its JSON stops after a
    // colon, and the last is valid JSON with text where a boolean belongs, reported by its dotted
    // path.
    const Case cases[] = {
        {(dir.Path() / "missing.json").string(), "cannot be read"},
        {Write("broken.json", R"({"device": )"), "not valid JSON"},
        {Write("typed.json", R"({"remoteConfig": {"failure": "often"}})"),
         "remoteConfig.failure: expected true or false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto run = RunZoofold("--headless --frames 3 --screen Boot --sandbox '" + c.file + "' " +
                              DirArg());
        EXPECT_EQ(run.status, 1) << run.out;
        // Matching one joined string requires the file and its fault to appear together in the
        // same message.
        EXPECT_NE(run.out.find("zoofold: sandbox " + c.file + ": " + c.fault), std::string::npos)
            << run.out;
    }
    EXPECT_TRUE(Record().empty());  // nothing started
}

}  // namespace
