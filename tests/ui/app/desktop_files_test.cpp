// The desktop's view of our files: the shared-mime-info types (by name and, for a renamed file,
// by the trailer's tag) and the desktop entry that opens them.

#include <QDir>
#include <QFile>
#include <QMap>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QtTest>
#include <vector>

#include "core/files/tagged_file.h"

using namespace z9;

namespace {

// The types must be known before the first QMimeDatabase is made: the data folder is set up
// before the application object.
QTemporaryDir& DataHome() {
    static QTemporaryDir dir;
    return dir;
}

void InstallTypes() {
    QDir(DataHome().path()).mkpath(QStringLiteral("mime/packages"));
    QFile::copy(QStringLiteral(Z9_RESOURCES "/mime/z9tool.xml"),
                DataHome().filePath(QStringLiteral("mime/packages/z9tool.xml")));
    qputenv("XDG_DATA_HOME", DataHome().path().toLocal8Bit());
    qputenv("XDG_DATA_DIRS", DataHome().path().toLocal8Bit() + "/none");
}

}  // namespace

class DesktopFilesTest : public QObject {
    Q_OBJECT

private slots:
    void typesByNameAndByTag() {
        QTemporaryDir dir;
        const std::vector<std::uint8_t> job(JobFileLength, 0x11);
        const std::vector<std::uint8_t> backup(BackupFileLength, 0x22);
        const struct {
            const char* name;
            const std::vector<std::uint8_t>& data;
            std::int32_t tag;
            const char* type;
        } cases[] = {
            {"a.z9j", job, JobFileTag, "application/x-z9-job"},
            {"a.z9b", backup, BackupFileTag, "application/x-z9-backup"},
            {"renamed-job.bin", job, JobFileTag, "application/x-z9-job"},
            {"renamed-backup.bin", backup, BackupFileTag, "application/x-z9-backup"},
        };
        const QMimeDatabase types;
        for (const auto& c : cases) {
            const QString path = dir.filePath(QString::fromLatin1(c.name));
            QVERIFY(WriteTaggedFile(path.toStdString(), c.data.data(), c.data.size(), c.tag));
            QCOMPARE(types.mimeTypeForFile(path).name(), QString::fromLatin1(c.type));
        }
    }

    void desktopEntryOpensBothTypes() {
        // Read as key=value lines: an INI reader would take the ';' of a list for a comment.
        QFile file(QStringLiteral(Z9_RESOURCES "/z9tool.desktop"));
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        QMap<QString, QString> entry;
        for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
            const qsizetype equals = line.indexOf('=');
            if (equals > 0) {
                entry.insert(line.left(equals), line.mid(equals + 1));
            }
        }
        QCOMPARE(entry.value(QStringLiteral("Exec")), QStringLiteral("z9tool %f"));
        const QStringList types = entry.value(QStringLiteral("MimeType")).split(';');
        QVERIFY(types.contains(QStringLiteral("application/x-z9-job")));
        QVERIFY(types.contains(QStringLiteral("application/x-z9-backup")));
    }
};

int main(int argc, char** argv) {
    InstallTypes();
    QCoreApplication app(argc, argv);
    DesktopFilesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "desktop_files_test.moc"
