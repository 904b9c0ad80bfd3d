#include "core/files/document_file.h"

#include <gtest/gtest.h>

#include <string>

#include "core/files/job_file.h"
#include "core/files/tagged_file.h"
#include "support/temp_dir.h"

namespace z9 {
namespace {

EepromImage NumberedImage() {
    EepromImage image{};
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    }
    return image;
}

// A file opens as what its tag says, whatever its name.
TEST(DocumentFile, OpensByTagAndNamesTheCauseByExtension) {
    test::TempDir dir;
    const EepromImage image = NumberedImage();
    const JobRecord job = JobOfImage(image, 3);
    const std::string backupAsJob = dir / "renamed.z9j";
    const std::string jobAsBackup = dir / "renamed.Z9B";
    ASSERT_TRUE(WriteTaggedFile(backupAsJob, image.data(), image.size(), BackupFileTag));
    ASSERT_TRUE(SaveJobFile(jobAsBackup, job));

    DocumentFile opened;
    ASSERT_EQ(OpenDocumentFile(backupAsJob, opened), FileCheck::Ok);
    EXPECT_EQ(opened.kind, DocumentKind::Backup);
    EXPECT_EQ(opened.image, image);
    ASSERT_EQ(OpenDocumentFile(jobAsBackup, opened), FileCheck::Ok);
    EXPECT_EQ(opened.kind, DocumentKind::Job);
    EXPECT_EQ(JobOfImage(opened.image, 0), job);
    EXPECT_EQ(DocumentJobCount(opened.kind), 1);

    // A refusal names the kind the file is closest to: a damaged backup is a damaged backup
    // whatever its name, anything else is judged as a job file.
    std::vector<std::uint8_t> damaged = TaggedBytes(image.data(), image.size(), BackupFileTag);
    damaged[100] ^= 0x40;
    const std::string damagedBackup = dir / "damaged.z9j";
    ASSERT_TRUE(WriteFileReplacing(damagedBackup, damaged));
    const DocumentFile before = opened;
    const struct {
        std::string path;
        FileCheck check;
        std::int32_t causeTag;
    } refusals[] = {
        {damagedBackup, FileCheck::BadSum, BackupFileTag},
        {dir / "none.z9b", FileCheck::Missing, JobFileTag},
    };
    for (const auto& refusal : refusals) {
        std::int32_t causeTag = 0;
        EXPECT_EQ(OpenDocumentFile(refusal.path, opened, &causeTag), refusal.check);
        EXPECT_EQ(causeTag, refusal.causeTag);
        EXPECT_EQ(opened.image, before.image);  // untouched on failure
    }
}

// Saving writes the kind it was opened as: a job file's one job, a backup's whole image.
TEST(DocumentFile, SavesWhatItOpened) {
    test::TempDir dir;
    const EepromImage image = NumberedImage();
    const std::string backup = dir / "a.z9b";
    const std::string job = dir / "a.z9j";
    ASSERT_TRUE(WriteTaggedFile(backup, image.data(), image.size(), BackupFileTag));
    ASSERT_TRUE(SaveJobFile(job, JobOfImage(image, 0)));
    for (const std::string& path : {backup, job}) {
        DocumentFile document;
        ASSERT_EQ(OpenDocumentFile(path, document), FileCheck::Ok);
        const std::string copy = path + ".copy";
        ASSERT_TRUE(SaveDocumentFile(copy, document));
        DocumentFile again;
        ASSERT_EQ(OpenDocumentFile(copy, again), FileCheck::Ok);
        EXPECT_EQ(again.kind, document.kind);
        EXPECT_EQ(again.image, document.image);
    }
    std::string why;
    DocumentFile document;
    EXPECT_FALSE(SaveDocumentFile(dir.Path().string(), document, &why));  // a folder
    EXPECT_FALSE(why.empty());
}

}  // namespace
}  // namespace z9
