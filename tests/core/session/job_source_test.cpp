/*
 * Checks that a job source behaves the same whether a simulated unit or a plain EEPROM image
 * stands behind it. The contract tests get a factory as their parameter, build a new source from
 * it and use it only through the JobSource interface. The remaining tests cover what the contract
 * leaves out: a port source without a port, the location reported for a real pseudo-terminal, and
 * a UnitSession running its operations on an image.
 */
#include "core/session/job_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "core/files/job_file.h"
#include "core/session/image_source.h"
#include "core/session/port_source.h"
#include "core/session/unit_session.h"
#ifndef _WIN32
#include "core/sim/pty_server.h"
#endif
#include "core/sim/sample_image.h"
#include "core/sim/sim_unit.h"
#include "support/temp_dir.h"

namespace z9 {
namespace {

// The port source reports the simulated unit's own identity, so these values must match that
// unit's defaults; the image source is simply given them.
const DeviceIdentity SampleIdentity{23, 0x0A3F, UnitKind};

// The sample unit behind a job source: the simulated unit on its in-process port, or the image
// of its EEPROM.
class Behind {
public:
    virtual ~Behind() = default;
    virtual JobSource& Source() = 0;
};

class UnitBehindPort final : public Behind {
public:
    UnitBehindPort() {
        auto port = std::make_unique<sim::SimulatedPort>(unit_);
        // Fetched before the move below: once the connection has taken the port, the local pointer
        // is null. The port object itself stays where it is, so the address remains good.
        TickSource* ticks = &port->Ticks();
        source_ = std::make_unique<PortJobSource>(
            Connection{std::move(port), unit_.Identity(), ticks}, ReconnectStrategy());
    }
    JobSource& Source() override { return *source_; }

private:
    sim::SimUnit unit_{sim::SampleImage()};
    std::unique_ptr<PortJobSource> source_;  // closes its port before the unit goes
};

class ImageBehind final : public Behind {
public:
    JobSource& Source() override { return source_; }

private:
    ImageJobSource source_{sim::SampleImage(), SampleIdentity};
};

using Factory = std::function<std::unique_ptr<Behind>()>;

// The parameter is a factory, not a finished source, so a byte written in one test can't show up
// in another.
class JobSourceContract : public ::testing::TestWithParam<Factory> {};

TEST_P(JobSourceContract, ReadsPagesAndKeepsWrittenBytes) {
    const auto behind = GetParam()();
    JobSource& source = behind->Source();
    EXPECT_TRUE(source.IsConnected());
    EXPECT_EQ(source.Identity().serial, SampleIdentity.serial);
    EXPECT_EQ(source.Identity().firmware, SampleIdentity.firmware);

    std::uint8_t page[PageSize];
    ASSERT_TRUE(source.ReadPage(2, page));
    EXPECT_TRUE(std::equal(page, page + PageSize, sim::SampleImage().begin() + 2 * PageSize));

    // XOR with a nonzero mask always changes the byte (0x41 becomes 0xE4), so a write that did
    // nothing would be noticed.
    const auto value = static_cast<std::uint8_t>(page[5] ^ 0xA5);
    // Page 2 of 256 bytes, offset 5: the same byte as page[5].
    ASSERT_TRUE(source.WriteByte(0x0205, value));
    ASSERT_TRUE(source.ReadPage(2, page));
    EXPECT_EQ(page[5], value);
    // The highest valid page and its last byte, address 4095, catch a limit that is one too low.
    ASSERT_TRUE(source.ReadPage(EepromPages - 1, page));
    EXPECT_EQ(page[PageSize - 1], sim::SampleImage()[EepromSize - 1]);
}

// Beyond the EEPROM nothing answers; what was asked for stays as it was.
TEST_P(JobSourceContract, BeyondTheEepromTimesOut) {
    const auto behind = GetParam()();
    JobSource& source = behind->Source();
    std::uint8_t page[PageSize];
    std::fill(std::begin(page), std::end(page), 0xEE);
    // Pages run from 0 to 15, so EepromPages is the first one outside, as EepromSize is the first
    // address outside.
    EXPECT_EQ(source.ReadPage(EepromPages, page).Error(), LinkError::Timeout);
    EXPECT_EQ(page[0], 0xEE);
    EXPECT_EQ(source.WriteByte(EepromSize, 1).Error(), LinkError::Timeout);
    ASSERT_TRUE(source.ReadPage(0, page));  // and the source goes on
}

INSTANTIATE_TEST_SUITE_P(Sources, JobSourceContract,
                         ::testing::Values(Factory([] {
                                               return std::make_unique<UnitBehindPort>();
                                           }),
                                           Factory([] { return std::make_unique<ImageBehind>(); })),
                         [](const ::testing::TestParamInfo<Factory>& info) {
                             // Names go by position in the list above. A third factory would also
                             // be called "Image", and GoogleTest requires unique names.
                             return info.index == 0 ? std::string("UnitOnPort")
                                                    : std::string("Image");
                         });

TEST(PortJobSource, WithoutPortNothingCanBeSent) {
    PortJobSource source(Connection{}, ReconnectStrategy());
    EXPECT_FALSE(source.IsConnected());
    std::uint8_t page[PageSize];
    // The error is WriteFailed rather than Timeout, because no request ever goes out.
    EXPECT_EQ(source.ReadPage(2, page).Error(), LinkError::WriteFailed);
    EXPECT_EQ(source.WriteByte(0x0205, 1).Error(), LinkError::WriteFailed);
    EXPECT_EQ(source.Location(), "");
    EXPECT_EQ(source.Reconnect(), ReconnectResult::GaveUp);  // no strategy: nobody to ask
}

#ifndef _WIN32  // a pseudo-terminal
// The status bar names the serial port the unit answered on.
TEST(PortJobSource, NamesTheSerialPortItTalksOn) {
    sim::SimUnit unit{sim::SampleImage()};
    test::TempDir dir;
    sim::PtyOptions options;
    options.linkPath = dir / "tty";
    const std::string& link = options.linkPath;
    sim::ServerThread server(unit, options);
    ASSERT_TRUE(server.Started()) << server.StartError();
    PortSearch<Connection> search = OpenSerialConnection(link);
    // Must stop the test here, since the optional is dereferenced next.
    ASSERT_TRUE(search.found.has_value());
    PortJobSource source(std::move(*search.found), ReconnectStrategy());
    EXPECT_EQ(source.Location(), link);
    EXPECT_EQ(source.Identity().serial, SampleIdentity.serial);
}
#endif

// The session's operations run on an image as on a unit: the seam the offline documents use.
TEST(ImageSession, ShowsEditsBacksUpAndRestoresTheImage) {
    UnitSession session(
        std::make_unique<ImageJobSource>(sim::SampleImage(), SampleIdentity, "/backups/unit.z9b"));
    // A reference to the source's live bytes, so later checks see each write. The unchecked cast
    // holds only because the session was built on an ImageJobSource.
    const auto& image = static_cast<const ImageJobSource&>(session.Source()).Image();
    EXPECT_EQ(session.Source().Location(), "/backups/unit.z9b");
    EXPECT_EQ(session.Identity().serial, SampleIdentity.serial);

    ASSERT_EQ(session.ShowSelectedJob(5).outcome, SessionOutcome::Done);
    ASSERT_NE(session.Panel(), nullptr);
    JobRecord onImage{};
    // Job slots start at page 2, so job index 5 lies on page 7, bytes 1792 to 2047.
    std::copy_n(image.begin() + 7 * PageSize, PageSize, onImage.begin());
    EXPECT_EQ(JobName(session.Panel()->Record()), JobName(onImage));

    // Changes the panel's copy only; the image gets the byte, at address 1968, from the
    // write-back.
    session.Panel()->Record()[176] = 'x';
    const WriteBackResult pass = session.WriteBackJob();
    EXPECT_EQ(pass.outcome, SessionOutcome::Done);
    EXPECT_EQ(pass.written, 1);
    EXPECT_EQ(image[7 * PageSize + 176], 'x');

    const BackupResult backup = session.Backup();
    EXPECT_EQ(backup.outcome, SessionOutcome::Done);
    EXPECT_EQ(backup.image, image);

    const RestoreResult restore = session.Restore(sim::SampleImage());
    EXPECT_EQ(restore.outcome, SessionOutcome::Done);
    // One byte written also proves that the write-back had changed nothing else in the image.
    EXPECT_EQ(restore.written, 1);
    EXPECT_EQ(image, sim::SampleImage());
}

}  // namespace
}  // namespace z9
