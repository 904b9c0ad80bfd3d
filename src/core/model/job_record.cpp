/*
 * Creates blank records and converts between fixed-width text fields and strings; callers must
 * keep offset + length within the record's 256 bytes.
 */
#include "core/model/job_record.h"

#include <algorithm>

namespace z9 {

JobRecord BlankRecord() {
    JobRecord record;
    record.fill(0xFF);
    return record;
}

std::string ReadFixedText(const JobRecord& record, int offset, int length) {
    const auto begin = record.begin() + offset;
    const auto end = std::find(begin, begin + length, std::uint8_t{0});
    std::string text(begin, end);
    // In an all-blank field nothing is found, and npos + 1 wraps to 0, so the whole text is
    // erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

void WriteFixedText(JobRecord& record, int offset, int length, std::string_view text) {
    const auto count = std::min<std::size_t>(text.size(), static_cast<std::size_t>(length));
    // Blanking the full field first clears the tail of a longer old text: "AB" in 8 bytes ends
    // with six blanks.
    std::fill_n(record.begin() + offset, length, std::uint8_t{' '});
    std::copy_n(text.begin(), count, record.begin() + offset);
}

}  // namespace z9
