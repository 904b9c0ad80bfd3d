#include "core/files/document_file.h"

#include <algorithm>
#include <vector>

#include "core/files/job_file.h"

namespace z9 {

FileCheck ReadDocument(const TaggedCheck& check, DocumentFile& document, std::int32_t* causeTag) {
    std::vector<std::uint8_t> data;
    const FileCheck asJob = check(JobFileLength, JobFileTag, &data);
    if (asJob == FileCheck::Ok) {
        DocumentFile opened;
        opened.kind = DocumentKind::Job;
        JobRecord record{};
        std::copy(data.begin(), data.end(), record.begin());
        PutJob(opened.image, 0, record);
        document = opened;
        return FileCheck::Ok;
    }
    const FileCheck asBackup = check(BackupFileLength, BackupFileTag, &data);
    if (asBackup == FileCheck::Ok) {
        document.kind = DocumentKind::Backup;
        std::copy(data.begin(), data.end(), document.image.begin());
        return FileCheck::Ok;
    }
    const bool looksLikeBackup = asJob == FileCheck::WrongTag && asBackup != FileCheck::WrongTag;
    if (causeTag != nullptr) {
        *causeTag = looksLikeBackup ? BackupFileTag : JobFileTag;
    }
    return looksLikeBackup ? asBackup : asJob;
}

FileCheck OpenDocumentFile(const std::string& path, DocumentFile& document,
                           std::int32_t* causeTag) {
    return ReadDocument(
        [&path](std::size_t n, std::int32_t tag, std::vector<std::uint8_t>* data) {
            return CheckTaggedFile(path, n, tag, data);
        },
        document, causeTag);
}

bool SaveDocumentFile(const std::string& path, const DocumentFile& document, std::string* why) {
    if (document.kind == DocumentKind::Job) {
        return SaveJobFile(path, JobOfImage(document.image, 0), why);
    }
    return WriteTaggedFile(path, document.image.data(), document.image.size(), BackupFileTag, why);
}

JobRecord JobOfImage(const EepromImage& image, int jobIndex) {
    JobRecord record{};
    const auto first = image.begin() + JobByteAddress(jobIndex, 0);
    std::copy(first, first + JobRecordSize, record.begin());
    return record;
}

void PutJob(EepromImage& image, int jobIndex, const JobRecord& record) {
    std::copy(record.begin(), record.end(), image.begin() + JobByteAddress(jobIndex, 0));
}

int DocumentJobCount(DocumentKind kind) {
    return kind == DocumentKind::Job ? 1 : JobCount;
}

}  // namespace z9
