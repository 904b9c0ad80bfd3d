// Two whole EEPROMs compared: the unit's own bytes by address, then each job's values under its
// job number, as the desktop's comparison and z9ctl diff list them.

#include "core/panel/image_diff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/link/protocol.h"
#include "support/records.h"

namespace z9 {
namespace {

using Image = std::array<std::uint8_t, EepromSize>;

Image WithJobs(const JobRecord& job) {
    Image image{};
    for (int j = 0; j < JobCount; ++j) {
        std::copy(job.begin(), job.end(), image.begin() + JobByteAddress(j, 0));
    }
    return image;
}

TEST(ImageDiff, UnitBytesByAddressThenJobsByNumber) {
    const JobRecord job = test::IPulsRecord("Frame weld A");
    const Image a = WithJobs(job);
    Image b = a;
    b[0x12] = 0x01;
    JobRecord renamed = job;
    test::SetText(renamed, job::TextLine1, job::TextLineLength, "Frame weld B");
    std::copy(renamed.begin(), renamed.end(), b.begin() + JobByteAddress(9, 0));

    const std::vector<ImageDifference> differences = DiffImages(a, b, true);
    ASSERT_EQ(differences.size(), 2u);
    EXPECT_EQ(differences[0].job, 0);
    EXPECT_EQ(FormatImageDifference(differences[0]), "address 0x0012: 0x00 -> 0x01");
    EXPECT_EQ(differences[1].job, 10);
    ASSERT_TRUE(differences[1].value.has_value());
    EXPECT_EQ(FormatImageDifference(differences[1]), FormatJobDifference(*differences[1].value));
    EXPECT_NE(FormatImageDifference(differences[1]).find("Frame weld B"), std::string::npos);
    EXPECT_TRUE(DiffImages(a, a, true).empty());
}

}  // namespace
}  // namespace z9
