#pragma once

// A job file or a backup opened as a document: the jobs live in an EEPROM image in memory,
// edited without a unit through the same session, panel and rules as a unit's. A job file's
// job sits in job slot 1 of an otherwise empty image, so every job operation finds it where a
// unit keeps it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/files/image_compare.h"
#include "core/files/tagged_file.h"
#include "core/model/job_record.h"

namespace z9 {

enum class DocumentKind { Backup, Job };

struct DocumentFile {
    DocumentKind kind = DocumentKind::Backup;
    EepromImage image{};
};

// One tagged-file check of the same input for n data bytes and `tag` (CheckTaggedFile on a
// path, or the same on bytes already read from a pipe).
using TaggedCheck =
    std::function<FileCheck(std::size_t n, std::int32_t tag, std::vector<std::uint8_t>* data)>;

// Reads the input as a job file or a backup, told apart by the tag in it (a renamed file opens
// as what it is). On failure `document` is left as it was and *causeTag (when given) says which
// kind the cause is about (for FileCheckText): a backup when the file fails as a job file by
// its tag but got further as a backup (a damaged backup), else a job file.
FileCheck ReadDocument(const TaggedCheck& check, DocumentFile& document,
                       std::int32_t* causeTag = nullptr);
// ReadDocument on a file.
FileCheck OpenDocumentFile(const std::string& path, DocumentFile& document,
                           std::int32_t* causeTag = nullptr);

// Saves the document safely (as WriteTaggedFile does): a backup's whole image, a job file's
// one job. False on any error, with the reason in *why when given.
bool SaveDocumentFile(const std::string& path, const DocumentFile& document,
                      std::string* why = nullptr);

// Job jobIndex (0..JobCount-1) of an image.
JobRecord JobOfImage(const EepromImage& image, int jobIndex);
// Puts `record` into job slot jobIndex of the image.
void PutJob(EepromImage& image, int jobIndex, const JobRecord& record);

// How many jobs a document of this kind shows: 14 for a backup, 1 for a job file.
int DocumentJobCount(DocumentKind kind);

}  // namespace z9
