// wyx's settings: the device's profiles through the fake device library,
// the frame-buffer probe through the fake nodes, the options over both, and
// the descriptor the device then sends.
#include "device_config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "device_link.h"
#include "temp_dir.h"

namespace {

// Each test writes a device file with Load, may put command-line words on top with Options, and
// then looks at settings_ or at the descriptor built from it. The order matters: Options changes
// what Load has stored.
class DeviceConfigTest : public ::testing::Test {
protected:
    // Only the path is set here; the file itself appears with the first Load.
    void SetUp() override { setenv("HV_FAKE_DEVLIB", file_.c_str(), 1); }
    void TearDown() override { unsetenv("HV_FAKE_DEVLIB"); }

    // Overwrites the file and loads into the same settings_, so a test can call it repeatedly with
    // different device data.
    bool Load(const std::string& device_file) {
        write_text(file_, device_file);
        return wyx::load_configuration(log_, *nodes_, settings_);
    }

    // The words come without a program name; it is put in front because apply_options takes an
    // argc and argv pair as main gets them.
    wyx::OptionsResult Options(std::vector<const char*> words) {
        words.insert(words.begin(), "wyx");
        return wyx::apply_options(int(words.size()), const_cast<char* const*>(words.data()), settings_);
    }

    // The capability words are a separate second step after the descriptor is initialised, and
    // both steps work from the same profile.
    linkwire::ClientDescriptor Descriptor() {
        const auto profile = wyx::descriptor_profile(settings_.context);
        auto descriptor = linkwire::InitClientDescriptor(profile);
        linkwire::WriteCapabilityWords(descriptor, profile);
        return descriptor;
    }

    // Has to stay above file_: members are initialised in declaration order and file_ is built
    // from this directory.
    TempDir dir_;
    const std::string file_ = dir_.File("device.ini");
    wyx::DeviceLog log_{1};
    std::unique_ptr<hvdev::IDeviceNodes> nodes_ = hvdev::make_device_nodes();
    wyx::DeviceSettings settings_;
};

TEST_F(DeviceConfigTest, ProfileGivesTheSessionSettings) {
    ASSERT_TRUE(
        Load("serial=12345\nuser=ann\ndomain=LAB\npassword=pw\nlogon_mode=1\nwidth=1280\nheight=1024\ndepth=24\n"
             "optional_blocks=1\nblock_a=alpha\nblock_b=beta\nvalue_a=5\nvalue_b=6\nvalue_c=7\n"));
    const ClientContext& c = settings_.context;
    EXPECT_STREQ(c.serial, "12345");
    // Domain and user arrive as separate entries and are joined with a backslash into one name.
    EXPECT_EQ(std::u16string(c.user_name), u"LAB\\ann");
    EXPECT_EQ(std::u16string(c.password), u"pw");
    EXPECT_EQ(std::u16string(c.block_a), u"alpha");
    EXPECT_EQ(std::u16string(c.block_b), u"beta");
    EXPECT_EQ(c.width, 1280u);
    EXPECT_EQ(c.depth, 24u);
    EXPECT_EQ(c.profile_pair[0], 5u);
    EXPECT_EQ(c.profile_pair[1], 6u);
    EXPECT_EQ(c.profile_value, 7u);
    // The device file above has no mac entry, so this is the address the fakes give by default.
    EXPECT_EQ((std::vector<uint8_t>(c.mac, c.mac + 6)), (std::vector<uint8_t>{0x00, 0x1B, 0x44, 0x11, 0x3A, 0xB7}));

    const auto descriptor = Descriptor();
    EXPECT_EQ(descriptor.flags, 3) << "optional blocks present";
    EXPECT_EQ(descriptor.logon_flags, 0x40000000u);
    EXPECT_EQ(std::u16string(descriptor.user_name), u"LAB\\ann");
}

TEST_F(DeviceConfigTest, LongTextsAreCut) {
    const std::string long_name(40, 'n');
    ASSERT_TRUE(Load("serial=0123456789012345678901234567890123456789\nuser=" + long_name + "\n"));
    // Both texts go in with 40 characters and come out with 31, still ending in a zero, which
    // these string constructors need to find the end.
    EXPECT_EQ(std::string(settings_.context.serial), std::string("0123456789012345678901234567890"));
    EXPECT_EQ(std::u16string(settings_.context.user_name), std::u16string(31, u'n'));
}

TEST_F(DeviceConfigTest, RefreshRateFromTheFrameBufferTimings) {
    // The rate is the pixel rate divided by the pixels of a whole frame, margins and sync
    // included. First row: 1280+248+48+112 = 1688 across, 1024+38+1+3 = 1066 down, and a pixel
    // clock of 9259 picoseconds gives 10^12 / (9259 * 1688 * 1066), about 60. A zero clock or a
    // zero total would mean dividing by zero, so those rows expect the profile's 72.
    struct Case {
        const char* what;
        std::string timings;
        uint32_t xres, yres;
        uint8_t rate;
    };
    const Case cases[] = {
        {"1280 x 1024 at 60 Hz",
         "fb_xres=1280\nfb_yres=1024\nfb_pixclock=9259\nfb_left=248\nfb_right=48\n"
         "fb_hsync=112\nfb_upper=38\nfb_lower=1\nfb_vsync=3\n",
         1280, 1024, 60},
        {"1024 x 768 at 75 Hz",
         "fb_pixclock=12699\nfb_left=176\nfb_right=16\nfb_hsync=96\nfb_upper=28\n"
         "fb_lower=1\nfb_vsync=3\n",
         1024, 768, 75},
        {"pixel clock 0 keeps the profile's rate", "fb_pixclock=0\n", 1024, 768, 72},
        {"zero totals keep the profile's rate", "fb_xres=0\nfb_left=0\nfb_right=0\nfb_hsync=0\n", 0, 768, 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 72 differs from both computed rates, so a row shows whether the timings or the profile
        // decided.
        ASSERT_TRUE(Load("serial=1\nrefresh=72\n" + c.timings));
        const ClientVideoMode& mode = settings_.context.video_modes[0];
        EXPECT_EQ(settings_.context.video_mode_count, 1u);
        EXPECT_EQ(mode.width, c.xres);
        EXPECT_EQ(mode.height, c.yres);
        // All four refresh bytes of the mode carry the same rate.
        EXPECT_EQ((std::vector<uint8_t>(mode.refresh, mode.refresh + 4)), std::vector<uint8_t>(4, c.rate));
    }
}

TEST_F(DeviceConfigTest, ConfigurationFailsWhenAStepFails) {
    // Each row adds one failure to a device file that is otherwise enough to load, so no step's
    // failure can hide behind another's.
    for (const char* failure : {"fail_get_device_profile=1", "fail_read_mac=1", "mac=not-a-mac",
                                "fail_translate_wyx_profile=1", "fail_fb=1"}) {
        EXPECT_FALSE(Load(std::string("serial=1\n") + failure + "\n")) << failure;
    }
    unsetenv("HV_FAKE_DEVLIB");
    EXPECT_FALSE(wyx::load_configuration(log_, *nodes_, settings_)) << "no device library data";
}

TEST_F(DeviceConfigTest, OptionsOverrideTheProfile) {
    ASSERT_TRUE(Load("serial=1\nuser=ann\npassword=secret\nlogon_mode=0\nwidth=800\nheight=600\n"));
    ASSERT_EQ(Options({"-s", "server;rm -rf /", "-x", "1368",      "-y768", "-b", "24", "-r", "75", "-f", "/dev/fb7",
                       "-d", "/dev/hid0",       "-d", "/dev/hid1", "-n",    "2",  "-v", "2",  "-l", "-t", "-u",
                       "-j"}),
              wyx::OptionsResult::kRun);
    const ClientContext& c = settings_.context;
    EXPECT_EQ(settings_.server, "server;rm -rf /");
    // Asked for as 1368 but stored as 1366, and the descriptor below carries the adjusted width
    // too. The height of 768 stays as given.
    EXPECT_EQ(c.width, 1366u);
    EXPECT_EQ(c.height, 768u);
    EXPECT_EQ(c.depth, 24u);
    EXPECT_EQ(c.refresh_rate, 75u);
    EXPECT_STREQ(c.framebuffer_path, "/dev/fb7");
    EXPECT_EQ(c.video_modes[0].width, 1024u) << "the probe ran on the default frame buffer";
    // Repeating -d adds a path instead of replacing the one before, and the order is kept.
    ASSERT_EQ(c.hid_path_count, 2u);
    EXPECT_STREQ(c.hid_paths[1], "/dev/hid1");
    EXPECT_EQ(c.head, 2u);
    EXPECT_EQ(settings_.verbosity, 3);
    EXPECT_EQ(c.compatibility, 1u);
    EXPECT_EQ(c.usb_turbo, 1u);

    const auto descriptor = Descriptor();
    EXPECT_EQ(descriptor.width, 1366u);
    EXPECT_EQ(descriptor.channel_count, 4) << "-u: no USB channel";
    // The profile does hold a password here, so an empty field shows that the mode held it back.
    EXPECT_EQ(descriptor.password[0], 0) << "log-on mode 0 sends no password";
    uint32_t features = 0;
    linkwire::GetU32(linkwire::RecordBytes(descriptor), linkwire::kCapsFeatureWordOffset, features);
    EXPECT_EQ(features & 0x10000u, 0u) << "-j";
    EXPECT_EQ(descriptor.head, 2u);
}

TEST_F(DeviceConfigTest, OptionErrors) {
    const struct {
        std::vector<const char*> words;
        wyx::OptionsResult result;
    } cases[] = {
        {{"-s"}, wyx::OptionsResult::kUnsupported},
        {{"-q"}, wyx::OptionsResult::kUnsupported},
        {{"-s", "x", "-p"}, wyx::OptionsResult::kUnsupported},
        {{"-s", "x", "-h"}, wyx::OptionsResult::kHelp},
    };
    for (const auto& c : cases) {
        // New settings for each row, so a server name taken from one row cannot affect the next.
        wyx::DeviceSettings settings;
        std::vector<const char*> words = c.words;
        words.insert(words.begin(), "wyx");
        EXPECT_EQ(wyx::apply_options(int(words.size()), const_cast<char* const*>(words.data()), settings), c.result)
            << c.words[0];
    }
    std::vector<const char*> many = {"wyx"};
    // One more than the limit. The same path is used each time, so repeated paths count
    // separately.
    for (int i = 0; i < 33; ++i) many.insert(many.end(), {"-d", "/dev/hid"});
    wyx::DeviceSettings settings;
    EXPECT_EQ(wyx::apply_options(int(many.size()), const_cast<char* const*>(many.data()), settings),
              wyx::OptionsResult::kUnsupported)
        << "at most 32 HID devices";
}

}  // namespace
