/*
 * Builds the ready-made devices that the simulator serves. base() fills in what the models share,
 * and the three factories add the build number and what sets their model apart. The device number
 * goes into the identity bytes, texts and reply prefix, so that devices in one simulator can be
 * told apart.
 */
#include "sim_device.h"

#include "byteorder/little_endian.h"

namespace devsim {
namespace {

// Repeatable filler that depends on the seed: seed 1 gives 14, 21, 28 and so on, wrapping at 256.
std::vector<std::uint8_t> pattern(std::size_t size, unsigned seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + seed * 13 + 1);
    return bytes;
}

// 1024x768 in 8, 16 and 24 bits, and 1280x1024 in 16 and 24.
constexpr std::uint32_t kMode1024 = (1024u << 16) | 768u | 0x7000u;
// Width in the high half, height in the low bits, colour depths in bits 12 to 14. Leaving out 8
// bits clears bit 12, giving 0x05006400.
constexpr std::uint32_t kMode1280 = (1280u << 16) | 1024u | 0x6000u;

SimDevice base(std::uint32_t address, unsigned number, std::uint32_t model_code) {
    SimDevice d;
    d.address = address;
    d.model_code = model_code;
    d.schema_id = 0x21;
    d.static_address = address;
    // The number goes in high byte first: 300 is 0x012C, so bytes 4 and 5 are 0x01 and 0x2C.
    d.identity_bytes = {
        0x00, 0x1B, 0x7C, 0x00, static_cast<std::uint8_t>(number >> 8), static_cast<std::uint8_t>(number), 0, 0};
    d.boot_server_text = "bootsrv";
    d.serial_text = "SN " + std::to_string(100000 + number);
    d.state_text = "Connection Window";
    d.firmware_text = "FW1.0";
    d.name = "device" + std::to_string(number);
    d.reply_prefix = {'H', 'V', 'D', 'S', static_cast<std::uint8_t>(number), 0, 0, 0};

    d.profiles[0].fields = {.enabled = true, .server_address = 0xFFFFFFFF, .connection_name = "Automatic"};
    d.profiles[1].fields = {.enabled = true,
                            .server_address = 0x0100000A,
                            .connection_name = "Office",
                            .user_name = "user" + std::to_string(number),
                            .refresh_rate = 60,
                            .mode_code = kMode1024,
                            .modes = {{kMode1024, {60, 75, 0, 0}}, {kMode1280, {60, 0, 0, 0}}}};
    // The default size has no room for the mode list set above.
    d.profiles[1].reply_size = kKeldProfileWithModesSize;
    d.profiles[2].fields = {.connection_name = "Spare", .program = "/usr/bin/xterm", .working_folder = "/tmp"};
    d.groups = {{"Main", {"ts1", "ts2"}}, {"Backup", {"ts3"}}};
    d.server_names = {"ts1", "ts2", "ts3"};
    return d;
}

}  // namespace

// Reads both words low byte first: for device 1 they are 0x007C1B00 and 0x00000100.
KeldIdentityWords SimDevice::identity() const {
    return {byteorder::load_le32(identity_bytes.data()), byteorder::load_le32(identity_bytes.data() + 4)};
}

SimDevice sim_p610(std::uint32_t address, unsigned number) {
    SimDevice d = base(address, number, kKeldModelP610);
    d.build_number = 20215;  // firmware 2.2.15
    d.block_form1 = pattern(kSimForm1DataSize, number);
    // The next seed, so the two forms do not carry the same pattern.
    d.block_form2 = pattern(kSimForm2DataSize, number + 1);
    return d;
}

SimDevice sim_z610(std::uint32_t address, unsigned number) {
    SimDevice d = base(address, number, kKeldModelZ610);
    d.build_number = 10302;
    d.heads = {1, 2, 3};
    d.ext_block = pattern(kSimExtDataSize, number);
    return d;
}

// Keeps the single head 0 and has none of the settings blocks.
SimDevice sim_older(std::uint32_t address, unsigned number, std::uint32_t model_code) {
    SimDevice d = base(address, number, model_code);
    d.build_number = 6700;
    d.major_version = 3;
    d.minor_version = 4;
    return d;
}

}  // namespace devsim
