#include "core/link/discovery.h"
#include "core/session/cause_texts.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/link/fake_source.h"

// The system-independent rules of discovery, on fake sources; each system's sources and device
// names are tested beside its backend (discovery_posix_test.cpp, tests/windows).

namespace z9 {
namespace {

using test::Absent;
using test::FakeList;
using test::FakeSource;
using test::Opens;

// --- Port names -------------------------------------------------------------------------------

TEST(PortNumberTest, ReadsTheLeadingDigitsAfterThreeCharacters) {
    struct Case {
        const char* name;
        int expected;
    };
    static constexpr Case cases[] = {
        {"COM7", 7},
        {"COM12", 12},
        {"COM007", 7},
        {"COM7x", 7},  // digits up to the first non-digit
        {"XYZ3", 3},   // the first three characters are not looked at
        {"COM2147483647", INT_MAX},
        {"COM2147483648", 0},  // does not fit an int
        {"COM99999999999999999999", 0},
        {"COM0", 0},
        {"COM", 0},
        {"CO", 0},
        {"", 0},
        {"COMx", 0},
        {"COM 7", 0},
        {"COM+7", 0},
        {"COM-7", 0},
        {"ttyUSB0", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PortNumber(c.name), c.expected) << '"' << c.name << '"';
    }
}

// --- Selection rules --------------------------------------------------------------------------

struct SelectionCase {
    const char* name;
    std::vector<FakeList> lists;
    std::string expectedName;  // the port name whose device path is found; empty for none
    std::vector<std::string> expectedCalls;
};

const std::vector<SelectionCase> SelectionCases = {
    {"both lists present: only the first is read",
     {Opens(1, {{0, "USB\\A"}}, {{"USB\\A", "COM3"}}),
      Opens(1, {{0, "USB\\B"}}, {{"USB\\B", "COM9"}})},
     "COM3",
     {"open 0", "count", "instance 0", "port USB\\A"}},
    {"first list opens without a port: the second is not consulted",
     {Opens(1, {{0, "USB\\A"}}), Opens(1, {{0, "USB\\B"}}, {{"USB\\B", "COM9"}})},
     "",
     {"open 0", "count", "instance 0", "port USB\\A"}},
    {"first absent; second has an instance without port name, then COM5",
     {Absent, Opens(2, {{0, "USB\\A"}, {1, "USB\\B"}}, {{"USB\\B", "COM5"}})},
     "COM5",
     {"open 0", "open 1", "count", "instance 0", "port USB\\A", "instance 1", "port USB\\B"}},
    {"no list opens", {Absent, Absent}, "", {"open 0", "open 1"}},
    {"count 0 reads no instance",
     {Opens(0, {{0, "USB\\A"}}, {{"USB\\A", "COM3"}})},
     "",
     {"open 0", "count"}},
    {"unreadable count", {Opens(std::nullopt)}, "", {"open 0", "count"}},
    {"unreadable instance is skipped",
     {Opens(2, {{1, "USB\\B"}}, {{"USB\\B", "COM1"}})},
     "COM1",
     {"open 0", "count", "instance 0", "instance 1", "port USB\\B"}},
    {"first usable name wins; unusable names are passed over",
     {Opens(4, {{0, "A"}, {1, "B"}, {2, "C"}, {3, "D"}},
            {{"A", "COM"}, {"B", "COM0"}, {"C", "COM7"}, {"D", "COM2"}})},
     "COM7",
     {"open 0", "count", "instance 0", "port A", "instance 1", "port B", "instance 2", "port C"}},
    {"no usable name at all",
     {Opens(2, {{0, "A"}, {1, "B"}}, {{"A", "COMx"}})},
     "",
     {"open 0", "count", "instance 0", "port A", "instance 1", "port B"}},
};

TEST(DiscoveryTest, FindUnitPortFollowsTheSelectionRules) {
    for (const SelectionCase& c : SelectionCases) {
        SCOPED_TRACE(c.name);
        FakeSource source(c.lists);
        EXPECT_EQ(FindUnitPort(source),
                  c.expectedName.empty() ? "" : PortPathFromName(c.expectedName));
        EXPECT_EQ(source.calls, c.expectedCalls);
    }
}

TEST(OpenIdentifiedPortTest, FailureTextNamesEveryPortTried) {
    struct Case {
        std::vector<PortFailure> failures;
        const char* expected;
    };
    const Case cases[] = {
        {{}, "no unit found (connect the unit, or name its port with --port PATH or Z9_PORT)"},
        {{{"/dev/ttyUSB0", OpenError::Busy, LinkError::None}},
         "cannot open /dev/ttyUSB0: port busy (used by another program)"},
        // An open that failed for no named reason says it once.
        {{{"/dev/ttyUSB0", OpenError::Failed, LinkError::None}}, "cannot open /dev/ttyUSB0"},
        {{{"/dev/ttyUSB0", OpenError::None, LinkError::BadChecksum}},
         "no Z9 answered: /dev/ttyUSB0: bad answer from the unit (checksum)"},
        {{{"/dev/ttyUSB0", OpenError::None, LinkError::Timeout},
          {"/dev/ttyUSB1", OpenError::Denied, LinkError::None},
          {"/dev/ttyACM0", OpenError::None, LinkError::WrongKind}},
         "no Z9 answered: /dev/ttyUSB0: no answer from the unit (time-out); /dev/ttyUSB1: "
#ifdef _WIN32
         "no permission; "
#else
         "no permission (add yourself to the group dialout and log in again); "
#endif
         "/dev/ttyACM0: the device that answered is not a Z9 unit"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PortFailuresText(c.failures), c.expected);
    }
}

// The port an attempt names: the one closest to being the unit, the last of equals.
TEST(OpenIdentifiedPortTest, AttemptNamesThePortThatCameClosest) {
    using F = PortFinding;
    struct Case {
        const char* name;
        std::vector<PortFailure> failures;
        AttemptFinding expected;
    };
    const PortFailure silentA{"/dev/ttyUSB0", OpenError::None, LinkError::Timeout};
    const PortFailure silentB{"/dev/ttyUSB1", OpenError::None, LinkError::Timeout};
    const PortFailure busy{"/dev/ttyUSB2", OpenError::Busy, LinkError::None};
    const PortFailure foreign{"/dev/ttyACM0", OpenError::None, LinkError::WrongKind, 0x81};
    const PortFailure gone{"/dev/ttyUSB3", OpenError::NotFound, LinkError::None};
    const Case cases[] = {
        {"no candidate", {}, {F::NoPort, "", -1, 0}},
        {"silent", {silentA}, {F::NoAnswer, "/dev/ttyUSB0", -1, 1}},
        {"foreign kind", {foreign}, {F::NotZ9, "/dev/ttyACM0", 0x81, 1}},
        {"kind unknown",
         {{"/dev/ttyACM0", OpenError::None, LinkError::WrongKind}},
         {F::NotZ9, "/dev/ttyACM0", -1, 1}},
        {"garbled", {{"/x", OpenError::None, LinkError::BadTag}}, {F::BadAnswer, "/x", -1, 1}},
        {"port failed",
         {{"/x", OpenError::None, LinkError::ReadFailed}},
         {F::PortFailed, "/x", -1, 1}},
        {"busy", {busy}, {F::Busy, "/dev/ttyUSB2", -1, 1}},
        {"denied", {{"/x", OpenError::Denied, LinkError::None}}, {F::Denied, "/x", -1, 1}},
        {"not found", {gone}, {F::NotFound, "/dev/ttyUSB3", -1, 1}},
        {"not serial",
         {{"/x", OpenError::NotSerial, LinkError::None}},
         {F::NotSerial, "/x", -1, 1}},
        {"other open error",
         {{"/x", OpenError::Failed, LinkError::None}},
         {F::OpenFailed, "/x", -1, 1}},
        {"last of two silent", {silentA, silentB}, {F::NoAnswer, "/dev/ttyUSB1", -1, 2}},
        {"busy beats silent", {busy, silentA, gone}, {F::Busy, "/dev/ttyUSB2", -1, 3}},
        {"an answer beats busy", {silentA, foreign, busy}, {F::NotZ9, "/dev/ttyACM0", 0x81, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AttemptFinding found = SummariseAttempt(c.failures);
        EXPECT_EQ(found.finding, c.expected.finding);
        EXPECT_EQ(found.path, c.expected.path);
        EXPECT_EQ(found.kind, c.expected.kind);
        EXPECT_EQ(found.portsTried, c.expected.portsTried);
    }
}

}  // namespace
}  // namespace z9
