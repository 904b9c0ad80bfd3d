// The main window's workbench without a window: a document's modified state, the steps of the
// shown job, and the unit the history belongs to.

#include <QtTest>
#include <memory>

#include "core/model/job_record.h"
#include "core/session/image_source.h"
#include "core/sim/sample_image.h"
#include "ui/app/workbench.h"

using namespace z9;
using namespace z9::qt;

namespace {

EepromImage Sample() {
    const auto sample = sim::SampleImage();
    EepromImage image{};
    std::copy(sample.begin(), sample.end(), image.begin());
    return image;
}

// An image in memory whose unit can be swapped for another while the session stays, as a unit
// on a port is when another one answers.
class SwappableUnit final : public JobSource {
public:
    explicit SwappableUnit(std::uint16_t serial) : inner_(Sample(), Identity(serial)) {
        identity_ = inner_.Identity();
    }
    void Swap(std::uint16_t serial) { identity_.serial = serial; }

    bool IsConnected() const override { return true; }
    const DeviceIdentity& Identity() const override { return identity_; }
    std::string Location() const override { return {}; }
    LinkResult ReadPage(int page, std::uint8_t* data) override {
        return inner_.ReadPage(page, data);
    }
    LinkResult WriteByte(unsigned address, std::uint8_t value) override {
        return inner_.WriteByte(address, value);
    }
    ReconnectResult Reconnect() override { return ReconnectResult::GaveUp; }

private:
    static DeviceIdentity Identity(std::uint16_t serial) {
        DeviceIdentity identity;
        identity.serial = serial;
        identity.kind = UnitKind;
        return identity;
    }
    ImageJobSource inner_;
    DeviceIdentity identity_;
};

std::unique_ptr<UnitSession> DocumentSession(const EepromImage& image) {
    DeviceIdentity identity;
    identity.kind = UnitKind;
    return std::make_unique<UnitSession>(std::make_unique<ImageJobSource>(image, identity));
}

// The shown job with its name's first character changed, written back.
void EditShownJob(UnitSession& session, char first) {
    JobRecord record = session.Panel()->Record();
    record[0] = static_cast<std::uint8_t>(first);
    QVERIFY(session.SetJob(record));
    session.WriteBackJob();
}

}  // namespace

class WorkbenchTest : public QObject {
    Q_OBJECT

private slots:
    // A document is modified while its image differs from the file's, and not after a save.
    void documentIsModifiedUntilSaved() {
        const EepromImage image = Sample();
        Workbench bench(DocumentSession(image));
        QVERIFY(!bench.IsModified());  // no document: nothing to save
        bench.ReplaceSession(
            DocumentSession(image),
            Workbench::Document{QStringLiteral("/tmp/unit.z9b"), DocumentKind::Backup, image});
        QCOMPARE(bench.DocumentPath(), QStringLiteral("/tmp/unit.z9b"));
        bench.Session().ShowSelectedJob(2);
        QVERIFY(!bench.IsModified());
        EditShownJob(bench.Session(), 'X');
        QVERIFY(bench.IsModified());
        EepromImage edited = image;
        edited[JobByteAddress(2, 0)] = 'X';
        QVERIFY(*bench.DocumentImage() == edited);
        bench.DocumentSaved(QStringLiteral("/tmp/other.z9b"), edited);
        QVERIFY(!bench.IsModified());
        QCOMPARE(bench.DocumentPath(), QStringLiteral("/tmp/other.z9b"));
        QCOMPARE(bench.Session().Source().Location(), std::string("/tmp/other.z9b"));
    }

    // A change since the last step is one step (not while an editor is open), undone and redone
    // through the session; a step applied is no new step.
    void stepsAreNotedAndApplied() {
        Workbench bench(DocumentSession(Sample()));
        UnitSession& session = bench.Session();
        session.ShowSelectedJob(0);
        bench.StartSteps();
        const JobRecord before = session.Panel()->Record();
        QVERIFY(!bench.NoteStep(false));  // nothing changed
        EditShownJob(session, 'Q');
        const JobRecord after = session.Panel()->Record();
        QVERIFY(!bench.NoteStep(true));  // the editor's commit will be the step
        QVERIFY(bench.NoteStep(false));
        QVERIFY(!bench.NoteStep(false));
        QVERIFY(bench.History().NextUndo(0) != nullptr);
        int passes = 0;
        bool notedInPass = false;
        const auto pass = [&] {
            ++passes;
            notedInPass |= bench.NoteStep(false);  // the step's own pass records nothing
            return session.WriteBackJob();
        };
        QVERIFY(bench.ApplyStep(true, pass).has_value());
        QVERIFY(session.Panel()->Record() == before);
        QVERIFY(bench.ApplyStep(false, pass).has_value());
        QVERIFY(session.Panel()->Record() == after);
        QVERIFY(!bench.ApplyStep(false, pass).has_value());  // nothing left to redo
        QCOMPARE(passes, 2);
        QVERIFY(!notedInPass);
    }

    // The first unit owns the history; when another answers, the steps go, the old unit is
    // named once, and a new session starts without an owner.
    void anotherUnitClearsTheSteps() {
        auto owned = std::make_unique<SwappableUnit>(0x0A3F);
        SwappableUnit& unit = *owned;
        Workbench bench(std::make_unique<UnitSession>(std::move(owned)));
        bench.Session().SetMetricDisplay(false);
        QVERIFY(!bench.FollowUnit().has_value());
        QCOMPARE(bench.LastUnit(), std::optional<std::uint16_t>(0x0A3F));
        bench.Session().ShowSelectedJob(0);
        bench.StartSteps();
        EditShownJob(bench.Session(), 'Z');
        QVERIFY(bench.NoteStep(false));
        QVERIFY(!bench.FollowUnit().has_value());  // the same unit: the steps stay
        QVERIFY(bench.History().HasSteps());
        unit.Swap(0x0B00);
        QCOMPARE(bench.FollowUnit(), std::optional<std::uint16_t>(0x0A3F));
        QCOMPARE(bench.LastUnit(), std::optional<std::uint16_t>(0x0B00));
        QVERIFY(!bench.History().HasSteps());
        QCOMPARE(bench.TakeClearedHistory(), std::optional<std::uint16_t>(0x0A3F));
        QVERIFY(!bench.TakeClearedHistory().has_value());
        // Without steps to lose, a swap names the unit in the status bar only.
        unit.Swap(0x0C00);
        QCOMPARE(bench.FollowUnit(), std::optional<std::uint16_t>(0x0B00));
        QVERIFY(!bench.TakeClearedHistory().has_value());
        // A new session keeps the display unit; its first unit is no "other" one.
        bench.ReplaceSession(
            std::make_unique<UnitSession>(std::make_unique<SwappableUnit>(0x0D00)));
        QVERIFY(!bench.Session().MetricDisplay());
        QVERIFY(!bench.FollowUnit().has_value());
        QCOMPARE(bench.LastUnit(), std::optional<std::uint16_t>(0x0D00));
    }
};

QTEST_GUILESS_MAIN(WorkbenchTest)
#include "workbench_test.moc"
