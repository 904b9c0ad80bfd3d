#pragma once

// A unit's EEPROM held in memory as the session's job source: what a backup file or a new
// document from the factory defaults is edited in without a unit. It is always there, so its
// commands fail only where the unit's would never be answered (beyond the EEPROM).

#include <cstdint>
#include <string>
#include <utility>

#include "core/files/image_compare.h"
#include "core/session/job_source.h"

namespace z9 {

class ImageJobSource final : public JobSource {
public:
    // location names the image for the user (its file), empty for none.
    ImageJobSource(const EepromImage& image, const DeviceIdentity& identity,
                   std::string location = {});

    bool IsConnected() const override { return true; }
    const DeviceIdentity& Identity() const override { return identity_; }
    std::string Location() const override { return location_; }
    // Pages and addresses beyond the EEPROM time out, as the unit leaves them unanswered.
    LinkResult ReadPage(int page, std::uint8_t* data) override;
    LinkResult WriteByte(unsigned address, std::uint8_t value) override;
    // Nothing to get back: what failed fails again.
    ReconnectResult Reconnect() override { return ReconnectResult::GaveUp; }

    const EepromImage& Image() const { return image_; }
    // The image now has another name (saved under it).
    void SetLocation(std::string location) { location_ = std::move(location); }

private:
    EepromImage image_;
    DeviceIdentity identity_;
    std::string location_;
};

}  // namespace z9
