#pragma once

// A job file or a backup opened as a document: the jobs live in an EEPROM image in memory,
// edited without a unit through the same session, panel and rules as a unit's. A job file's
// job sits in job slot 1 of an otherwise empty image, so every job operation finds it where a
// unit keeps it.

#include <cstdint>
#include <string>

#include "core/files/image_compare.h"
#include "core/files/tagged_file.h"
#include "core/model/job_record.h"

namespace z9 {

enum class DocumentKind { Backup, Job };

struct DocumentFile {
    DocumentKind kind = DocumentKind::Backup;
    EepromImage image{};
};

// What the name's extension suggests: a job file for ".z9j" (any case), else a backup.
DocumentKind DocumentKindByName(const std::string& path);

// Reads `path` as a backup or a job file, told apart by the tag in the file (a renamed file
// opens as what it is). On failure the cause is that of the kind the name's extension
// suggests (a backup for anything but ".z9j"), and `document` is left as it was.
FileCheck OpenDocumentFile(const std::string& path, DocumentFile& document);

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
