#include "core/files/document_file.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "core/files/job_file.h"

namespace z9 {

DocumentKind DocumentKindByName(const std::string& path) {
    // WithExtension leaves a name alone that already ends in the extension, in any case.
    return WithExtension(path, JobFileExtension) == path ? DocumentKind::Job : DocumentKind::Backup;
}

FileCheck OpenDocumentFile(const std::string& path, DocumentFile& document) {
    std::vector<std::uint8_t> data;
    const FileCheck backup = CheckTaggedFile(path, BackupFileLength, BackupFileTag, &data);
    if (backup == FileCheck::Ok) {
        document.kind = DocumentKind::Backup;
        std::copy(data.begin(), data.end(), document.image.begin());
        return FileCheck::Ok;
    }
    const FileCheck job = CheckTaggedFile(path, JobFileLength, JobFileTag, &data);
    if (job == FileCheck::Ok) {
        DocumentFile opened;
        opened.kind = DocumentKind::Job;
        JobRecord record{};
        std::copy(data.begin(), data.end(), record.begin());
        PutJob(opened.image, 0, record);
        document = opened;
        return FileCheck::Ok;
    }
    return DocumentKindByName(path) == DocumentKind::Job ? job : backup;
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
