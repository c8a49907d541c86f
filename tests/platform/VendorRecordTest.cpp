// The vendor record: one JSON object a line, appended across runs and never rewritten,
// buffered until a flush (after each frame, when the engine stops), printed as tab-separated
// lines.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/record/VendorRecord.h"
#include "tests/platform/PlatformFixture.h"

namespace {

using platform::EventFate;
using platform::VendorRecord;

// Binary mode keeps the bytes as they are on disk, which the prefix comparison between two
// snapshots relies on. A file that cannot be opened gives an empty string.
std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Two writers use the same path one after the other, as two runs would. The test does not create
// the "sub" directory, so the writer has to.
TEST(VendorRecordTest, LinesAreBufferedUntilAFlushAndAppendedAcrossWriters) {
    testing_support::TempDir dir;
    const auto file = dir.Path() / "sub" / VendorRecord::FileName;
    {
        VendorRecord first(file);
        first.Append("firebase-analytics", "logEvent", {{"name", "a"}}, EventFate::Held);
        EXPECT_FALSE(std::filesystem::exists(file));  // still in the buffer
        first.Flush();
        // Flushing writes the entries out but does not clear the list held in memory.
        EXPECT_EQ(first.Entries().size(), 1u);
    }
    // Taken after the first writer is gone, so it holds everything that writer will ever write.
    const std::string afterFirst = ReadAll(file);
    {
        VendorRecord second(file);
        // The explicit empty object matters: a default-constructed json value would be null. No
        // fate is passed, which is allowed.
        second.Append("facebook", "activateApp", nlohmann::json::object());
    }  // the destructor flushes
    const std::string afterSecond = ReadAll(file);
    // The earlier bytes must be an exact prefix of the later file, which rules out both truncating
    // on open and rewriting old lines.
    EXPECT_TRUE(afterSecond.starts_with(afterFirst));

    const auto entries = VendorRecord::Read(file);
    // Fatal on a mismatch, because the lines below index into the vector.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].vendor, "firebase-analytics");
    EXPECT_EQ(entries[0].fate, "held");
    EXPECT_EQ(entries[1].call, "activateApp");
    EXPECT_EQ(entries[1].fate, "");
    // The time itself changes from run to run, so only its shape is checked: 24 characters with
    // milliseconds, ending in Z.
    EXPECT_EQ(entries[0].time.size(), std::string("2026-12-25T03:05:22.123Z").size());
    EXPECT_EQ(entries[0].time.back(), 'Z');
}

TEST(VendorRecordTest, EachLineIsOneObjectAndPrintsAsTabSeparatedFields) {
    testing_support::TempDir dir;
    const auto file = dir.Path() / VendorRecord::FileName;
    {
        VendorRecord record(file);
        // This ordinary literal holds a real tab and a real newline, the two characters that would
        // break the line format if they were written unescaped.
        record.Append("firebase-analytics", "logEvent",
                      {{"name", "animal_merged"}, {"parameters", {{"text", "tab\there\nnewline"}}}},
                      EventFate::Delivered);
        // The byte 0xff cannot occur in UTF-8, and nlohmann's dump throws on it by default. The
        // writer must handle it so that the call still leaves a line that parses.
        record.Append("firebase-crashlytics", "logMessage", {{"message", "\xff bad utf-8"}});
    }
    std::ifstream in(file);
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        ++lines;
        auto j = nlohmann::json::parse(line);  // every line parses on its own
        // The fate is not among the required keys, since the second record was appended without
        // one.
        EXPECT_TRUE(j.contains("time") && j.contains("vendor") && j.contains("call") &&
                    j.contains("arguments"));
    }
    EXPECT_EQ(lines, 2);
    const auto entries = VendorRecord::Read(file);
    const std::string printed = VendorRecord::FormatLine(entries[0]);
    // The order is time, vendor, call, arguments, fate. The expected arguments are a raw literal,
    // so \t and \n stand there as two characters each, just as JSON escapes them.
    EXPECT_EQ(printed, entries[0].time +
                           "\tfirebase-analytics\tlogEvent\t"
                           R"({"name":"animal_merged","parameters":{"text":"tab\there\nnewline"}})"
                           "\tdelivered");
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 0);
}

// Of the four lines only the second is an object that parses. It is kept although it lacks a time
// and arguments, while the array is skipped although it is valid JSON.
TEST(VendorRecordTest, DamagedLinesAreSkippedWhenRead) {
    testing_support::TempDir dir;
    const auto file = dir.Path() / VendorRecord::FileName;
    // The last line stops in the middle of an object and has no newline, as an interrupted write
    // would leave it.
    std::ofstream(file)
        << "not json\n{\"vendor\":\"facebook\",\"call\":\"init\"}\n[1]\n{\"vendor\":";
    const auto entries = VendorRecord::Read(file);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].call, "init");
    // A file that does not exist reads as an empty record, not as an error.
    EXPECT_TRUE(VendorRecord::Read(dir.Path() / "absent.jsonl").empty());
}

class DeviceRecordTest : public testing_support::PlatformFixture {};

TEST_F(DeviceRecordTest, TheDeviceFlushesAfterEachFrameAndWhenTheEngineStops) {
    const auto file = DataDir() / VendorRecord::FileName;
    // No consent has been given, so the event is held, but the call is still recorded.
    D().Analytics().LogEvent("a", nlohmann::json::object());
    EXPECT_FALSE(std::filesystem::exists(file));
    Frames(1);
    EXPECT_EQ(VendorRecord::Read(file).size(), 1u);
    D().Analytics().LogEvent("b", nlohmann::json::object());
    Restart();  // no frame ran since: the stop flushes
    // Two entries show that the stop wrote "b" and that the restart kept the file with "a" in it.
    EXPECT_EQ(VendorRecord::Read(file).size(), 2u);
    D().Analytics().LogEvent("c", nlohmann::json::object());
    Frames(1);
    auto all = VendorRecord::Read(file);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2].arguments["name"], "c");
}

TEST_F(DeviceRecordTest, ARecordThatCannotBeWrittenIsReportedOnceAndTheRunGoesOn) {
    // A directory at the record's path makes opening it as a file fail whatever rights the user
    // has.
    std::filesystem::create_directories(DataDir() / VendorRecord::FileName);  // not a file
    // Each pass gives the flush after the frame something to write, so the failure occurs
    // repeatedly and a report on every attempt would be counted three times.
    for (int i = 0; i < 3; ++i) {
        D().Analytics().LogEvent("a", nlohmann::json::object());
        Frames(1);
    }
    int errors = 0;
    // Each comparison adds 0 or 1. Requiring find to return 0 means the message has to begin with
    // this text and path.
    for (const auto& entry : Log().Entries())
        errors += entry.level == engine::LogLevel::Error &&
                  entry.message.find("Vendor record cannot be written: " +
                                     (DataDir() / VendorRecord::FileName).string()) == 0;
    EXPECT_EQ(errors, 1);
    // All three events are still accounted for, delivered or held: failing to write the record
    // must not lose them.
    EXPECT_EQ(D().Analytics().DeliveredCount() + D().Analytics().Held().size(), 3u);
}

}  // namespace
