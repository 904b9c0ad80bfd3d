/*
 * Checks the job record helpers: which process codes are valid and to which family they belong,
 * where a job's bytes lie in the EEPROM, and how fixed-length text is written and read back. The
 * text test keeps one record throughout, so its steps build on each other in order.
 */
#include "core/model/job_record.h"

#include <gtest/gtest.h>

namespace z9 {
namespace {

TEST(JobRecord, ProcessFamiliesAndValidity) {
    struct Case {
        int process;
        bool valid;
        ProcessFamily family;
    };
    const Case cases[] = {
        {0, true, ProcessFamily::Mig},     {1, true, ProcessFamily::Mig},
        {2, true, ProcessFamily::Mig},     {3, true, ProcessFamily::Tig},
        {4, true, ProcessFamily::Mig},     {5, true, ProcessFamily::Mig},
        {6, true, ProcessFamily::Tig},     {7, true, ProcessFamily::Tig},
        {8, true, ProcessFamily::Mig},     {9, false, ProcessFamily::None},
        {255, false, ProcessFamily::None}, {-1, false, ProcessFamily::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.process);
        EXPECT_EQ(IsValidProcess(c.process), c.valid);
        EXPECT_EQ(FamilyOf(c.process), c.family);
    }
}

TEST(JobRecord, AddressesOfJobBytes) {
    EXPECT_EQ(JobByteAddress(0, 0), 512u);
    EXPECT_EQ(JobByteAddress(0, 5), 0x0205u);
    // Jobs take 256 bytes each from address 512 on, so this is 512 + 13 * 256 + 255 = 4095.
    EXPECT_EQ(JobByteAddress(13, 255), 4095u);
    EXPECT_EQ(job::PhaseByte(job::WireSpeed, 7), 22);
    // Text lines of 20 bytes follow one another from offset 176: 176 + 3 * 20 = 236.
    EXPECT_EQ(job::TextLine(3), 236);
}

TEST(JobRecord, BlankRecordIsErasedEeprom) {
    const JobRecord blank = BlankRecord();
    for (const auto byte : blank) {
        ASSERT_EQ(byte, 0xFF);
    }
    // An erased byte reads 255, which is no process code, so a blank record does not pass for a
    // MIG or TIG job.
    EXPECT_FALSE(IsValidProcess(blank[job::ProcessCode]));
}

TEST(JobRecord, FixedTextFields) {
    JobRecord record{};
    WriteFixedText(record, job::TextLine1, job::TextLineLength, "Weld A");
    // "Weld A" fills offsets 0 to 5 of the field, so the padding with spaces starts at 6.
    EXPECT_EQ(record[job::TextLine1 + 6], ' ');
    EXPECT_EQ(record[job::TextLine1 + 19], ' ');
    EXPECT_EQ(record[job::TextLine(1)], 0);  // the next line is untouched
    EXPECT_EQ(ReadFixedText(record, job::TextLine1, job::TextLineLength), "Weld A");

    // Cut at the field's length; a NUL ends the text but leaves the bytes behind it alone.
    WriteFixedText(record, job::TextLine1, job::TextLineLength, "123456789012345678901234");
    EXPECT_EQ(ReadFixedText(record, job::TextLine1, job::TextLineLength), "12345678901234567890");
    record[job::TextLine1 + 4] = 0;
    EXPECT_EQ(ReadFixedText(record, job::TextLine1, job::TextLineLength), "1234");
    EXPECT_EQ(record[job::TextLine1 + 5], '6');

    WriteFixedText(record, job::TextLine1, job::TextLineLength, "  lead  ");
    // Trailing spaces cannot be told from padding and are dropped; leading ones are kept.
    EXPECT_EQ(ReadFixedText(record, job::TextLine1, job::TextLineLength), "  lead");
    WriteFixedText(record, job::TextLine1, job::TextLineLength, "");
    EXPECT_EQ(ReadFixedText(record, job::TextLine1, job::TextLineLength), "");
}

}  // namespace
}  // namespace z9
