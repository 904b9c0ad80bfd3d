#include "ui/app/messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/files/job_file.h"
#include "core/model/cp1252.h"
#include "core/session/cause_texts.h"

namespace z9::qt {

QString Text(TextId id) {
    return QString::fromStdString(LoadText(id));
}

std::string LocalPath(const QString& path) {
#ifdef _WIN32
    return path.toUtf8().toStdString();
#else
    return QFile::encodeName(path).toStdString();
#endif
}

QString FromLocalPath(const std::string& path) {
#ifdef _WIN32
    return QString::fromStdString(path);
#else
    return QFile::decodeName(path.c_str());
#endif
}

QString Shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

QString FileName(const QString& path) {
    return QFileInfo(path).fileName();
}

QString Verdict(TextId verdict, const QStringList& lines) {
    QString text = Text(verdict);
    if (!lines.isEmpty()) {
        text += QStringLiteral("\n\n") + lines.join('\n');
    }
    return text;
}

QString LinkCause(LinkError error) {
    return Text(LinkErrorTextId(error));
}

QString FileCause(FileCheck check, std::int32_t expectedTag) {
    return Text(FileCheckTextId(check, expectedTag));
}

QString WrittenLine(int bytes) {
    return bytes > 0 ? Format(TextWrittenCount, ByteCountText(bytes).c_str())
                     : Text(TextNothingWritten);
}

QString DidNotKeepMessage(int bytes) {
    return Format(TextUnitDidNotKeepCount, ByteCountText(bytes).c_str());
}

QString PlacesText(const ImageComparison& comparison) {
    QStringList parts;
    if (comparison.SettingsDiffer()) {
        parts << Text(TextUnitSettings);
    }
    if (!comparison.Jobs().empty()) {
        parts << Format(TextJobsList, JobNumbersText(comparison.Jobs()).c_str());
    }
    return parts.join(QStringLiteral("; "));
}

QString JobNameText(const JobRecord& record) {
    return QString::fromStdString(Cp1252ToUtf8(JobName(record)));
}

QString DifferenceLine(const JobDifference& difference) {
    if (difference.kind == JobDifference::Kind::Process) {
        return Text(TextFirstLabel) + QStringLiteral(": ") +
               QString::fromStdString(difference.before + " -> " + difference.after);
    }
    return QString::fromStdString(FormatJobDifference(difference));
}

QString CannotWriteMessage(const QString& path, const std::string& why) {
    return Verdict(TextSaveFailed,
                   {Format(TextCannotWrite, Utf8(Shown(path)).constData(), why.c_str())});
}

QString SaveResultMessage(bool saved, const QString& savedLine, const QString& path,
                          const std::string& why) {
    if (!saved) {
        return CannotWriteMessage(path, why);
    }
    return Verdict(TextSaveSucceeded, savedLine.isEmpty() ? QStringList() : QStringList{savedLine});
}

QString CannotUseMessage(const QString& path, FileCheck check, std::int32_t tag, TextId after) {
    QStringList lines{Format(TextCannotUse, Utf8(Shown(path)).constData(),
                             Utf8(FileCause(check, tag)).constData())};
    if (after != 0) {
        lines << Text(after);
    }
    return Verdict(TextLoadFailed, lines);
}

QString RestoreMessage(const RestoreResult& restored, const QString& autoBackup) {
    QStringList lines;
    const auto addressPlace = [](int address) {
        const int job = JobOfAddress(address);
        return job == 0 ? Text(TextUnitSettings) : Format(TextJobNumber, job);
    };
    switch (restored.outcome) {
        case SessionOutcome::Done:
            lines << Format(TextRestoreVerifiedCount, ByteCountText(restored.written).c_str());
            if (!autoBackup.isEmpty()) {
                lines << Format(TextAutoBackupIn, Utf8(Shown(autoBackup)).constData());
            }
            return Verdict(TextLoadSucceeded, lines);
        case SessionOutcome::ReadFailed:
            lines << Format(TextPageNotRead, restored.failedPage,
                            Utf8(LinkCause(restored.cause)).constData())
                  << Text(TextNothingWritten);
            break;
        case SessionOutcome::WriteFailed:
        case SessionOutcome::Cancelled:
        case SessionOutcome::Interrupted: {
            const QString cause =
                restored.outcome == SessionOutcome::Cancelled     ? Text(TextStoppedByUser)
                : restored.outcome == SessionOutcome::Interrupted ? Text(TextInterrupted)
                                                                  : LinkCause(restored.cause);
            lines << Format(TextRestoreStoppedAt, restored.failedAddress,
                            Utf8(addressPlace(restored.failedAddress)).constData(),
                            Utf8(cause).constData());
            if (restored.written > 0) {
                lines << Format(TextPartlyRestoredCount, ByteCountText(restored.written).c_str(),
                                ByteCountText(restored.remaining.bytes).c_str(),
                                Utf8(PlacesText(restored.remaining)).constData());
                if (!restored.checked) {
                    lines << Text(TextRestoreNotChecked);
                }
            } else {
                lines << Text(TextNothingWritten);
            }
            break;
        }
        default:  // VerifyFailed
            if (restored.mismatched > 0) {
                lines << Format(TextRestoreNotKeptCount, ByteCountText(restored.mismatched).c_str(),
                                restored.failedAddress);
            } else {
                lines << Format(TextPageNotRead, restored.failedPage,
                                Utf8(LinkCause(restored.cause)).constData());
            }
            lines << WrittenLine(restored.written);
            break;
    }
    if (!autoBackup.isEmpty() && restored.written > 0) {
        lines << Format(TextAutoBackupIn, Utf8(Shown(autoBackup)).constData());
    }
    // Stopped on purpose is no failure of the unit or the file.
    return Verdict(
        restored.outcome == SessionOutcome::Cancelled ? TextRestoreCancelled : TextLoadFailed,
        lines);
}

}  // namespace z9::qt
