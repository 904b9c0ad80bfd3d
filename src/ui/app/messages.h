#pragma once

// The texts the desktop commands say, in one place: result verdicts, causes of link and file
// trouble, written-bytes and difference lines, and the names of files as shown and as passed
// to the core.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>

#include "core/files/image_compare.h"
#include "core/files/tagged_file.h"
#include "core/link/protocol.h"
#include "core/model/job_record.h"
#include "core/model/texts.h"
#include "core/panel/image_diff.h"
#include "core/panel/job_diff.h"
#include "core/session/unit_session.h"

namespace z9::qt {

QString Text(TextId id);

// A text with printf placeholders, filled: strings are passed as UTF-8.
template <typename... Args>
QString Format(TextId id, Args... args) {
    return QString::asprintf(LoadText(id).c_str(), args...);
}

inline QByteArray Utf8(const QString& text) {
    return text.toUtf8();
}

// A file name from Qt as the core takes it: UTF-8 on Windows (the core opens it as UTF-16),
// the system's encoding elsewhere.
std::string LocalPath(const QString& path);
// And back.
QString FromLocalPath(const std::string& path);
// A path as the user's system writes it.
QString Shown(const QString& path);
QString FileName(const QString& path);

// A result message: the short verdict, then what happened beneath it.
QString Verdict(TextId verdict, const QStringList& lines);

QString LinkCause(LinkError error);
QString FileCause(FileCheck check, std::int32_t expectedTag);

// "3 bytes written" or "Nothing was written".
QString WrittenLine(int bytes);
// "The Z9 did not keep 2 bytes of this job, …": a write-back the unit did not keep.
QString DidNotKeepMessage(int bytes);
// "unit settings; jobs 3, 10": what an image comparison covers.
QString PlacesText(const ImageComparison& comparison);
QString JobNameText(const JobRecord& record);
// A difference as the lists show it: the process line in the language shown, like the panel's
// own label; the others as z9ctl prints them.
QString DifferenceLine(const JobDifference& difference);

// A save's result: "Saved" and `savedLine` (none when empty), or "Saving failed: cannot write
// PATH: WHY".
QString SaveResultMessage(bool saved, const QString& savedLine, const QString& path,
                          const std::string& why);
// "Saving failed: cannot write PATH: WHY".
QString CannotWriteMessage(const QString& path, const std::string& why);
// "Loading failed: PATH cannot be used: CAUSE", then `after` (nothing when it is 0).
QString CannotUseMessage(const QString& path, FileCheck check, std::int32_t tag, TextId after);
// What a restore did, for its result message; autoBackup: the automatic backup's path, or
// empty.
QString RestoreMessage(const RestoreResult& restored, const QString& autoBackup);

}  // namespace z9::qt
