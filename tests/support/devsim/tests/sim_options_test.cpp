// hv-devsim's command line: what each device setting and fault sets, and
// the arguments it refuses.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "sim_options.h"
#include "temp_dir.h"

namespace devsim {
namespace {

// Runs the real parser on one --device setting and hands back the device it built. A refused spec
// is recorded as a failure together with the parser's message, and a default SimDevice is
// returned, so the caller's checks still run without touching an empty result.
SimDevice one_device(const std::string& spec) {
    std::string error;
    auto options = parse_sim_options({"--device", spec}, error);
    EXPECT_TRUE(options) << error;
    return options ? options->config.devices.at(0) : SimDevice{};
}

TEST(SimOptions, DeviceSettings) {
    // The digits of heads= are taken one at a time and in the order typed, so 213 becomes heads 2,
    // 1 and 3, unsorted.
    SimDevice z = one_device("z610@10.99.0.3,heads=213,name=desk,markers=0,flags=2,mac=00:1b:7c:01:02:03");
    EXPECT_EQ(z.model_code, kKeldModelZ610);
    EXPECT_EQ(z.address, inet_addr("10.99.0.3"));
    EXPECT_EQ(z.heads, (std::vector<std::uint32_t>{2, 1, 3}));
    EXPECT_EQ(z.name, "desk");
    EXPECT_FALSE(z.name_markers);
    EXPECT_EQ(z.flags, kKeldFlagEnciphered);
    // The first four MAC bytes 00 1b 7c 01 form word1 with the lowest byte first, giving
    // 0x017C1B00. The last two, 02 03, form word2 the same way, giving 0x0302.
    EXPECT_EQ(z.identity().word1, 0x017C1B00u);
    EXPECT_EQ(z.identity().word2, 0x0302u);
    EXPECT_TRUE(z.ext_block);

    // An older model carries its model code after the colon, here 120. Inside group= the part
    // before the first colon is the group's name and the rest are its servers, while servers= is a
    // plain list of three names.
    SimDevice old = one_device("older:120@10.99.0.4,build=6601,password=pw,nogroups=1,group=G:a:b,servers=a:b:c");
    EXPECT_EQ(old.model_code, 120u);
    EXPECT_EQ(old.build_number, 6601u);
    EXPECT_EQ(old.setup_password[1], 'w');
    ASSERT_EQ(old.groups.size(), 1u);
    EXPECT_EQ(old.groups[0].servers, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(old.server_names.size(), 3u);

    // mislabelled= is written like group= but also marks the group. noform2=1 empties the form-2
    // block alone, and the form-1 block must survive it.
    SimDevice p = one_device("p610@10.99.0.5,noform2=1,nogroups=1,mislabelled=M:x");
    EXPECT_FALSE(p.block_form2);
    EXPECT_TRUE(p.block_form1);
    ASSERT_EQ(p.groups.size(), 1u);
    EXPECT_TRUE(p.groups[0].mislabelled);
    EXPECT_EQ(p.groups[0].servers, std::vector<std::string>{"x"});
}

TEST(SimOptions, BootServerAndStrayHeads) {
    std::string error;
    auto options = parse_sim_options({"--boot-name", "alpha", "--boot-address", "10.99.0.4", "--device",
                                      "z610@10.99.0.3,rawheads=04,bound=10.99.0.4"},
                                     error);
    // The checks below dereference the options, so a refused command line has to end the test
    // here.
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->config.boot_address, inet_addr("10.99.0.4"));
    const SimDevice& z = options->config.devices.at(0);
    // rawheads=04 passes both digits through as head numbers, including 0.
    EXPECT_EQ(z.heads, (std::vector<std::uint32_t>{0, 4}));
    EXPECT_EQ(z.bound_server, inet_addr("10.99.0.4"));
}

TEST(SimOptions, FaultsPerType) {
    // The number after fault is the request type that indexes faults. A plus sign joins several
    // effects for one type, and a colon gives an effect its value, so fault14=error:9+delay:250
    // sets error word 9 and a delay of 250 ms on type 14.
    SimDevice d =
        one_device("p610@10.99.0.2,fault14=error:9+delay:250,fault1=silent+fromdevice:1,fault9=oversize:5+otherport");
    EXPECT_EQ(d.faults[14].error_word, 9u);
    EXPECT_EQ(d.faults[14].delay, std::chrono::milliseconds(250));
    EXPECT_TRUE(d.faults[1].silent);
    EXPECT_EQ(d.faults[1].from_device, 1u);
    EXPECT_EQ(d.faults[9].oversize_by, 5u);
    EXPECT_TRUE(d.faults[9].from_other_port);
    EXPECT_FALSE(d.faults[3].silent) << "other types answer plainly";
}

TEST(SimOptions, RefusedArguments) {
    // Each row holds an argument list that must fail as a whole, even when its --device part is
    // good. The 16-character password would fill the 16-byte field and leave no NUL, and 70000 is
    // above the highest port, 65535.
    const std::vector<std::vector<std::string>> refused = {
        {},
        {"--device"},
        {"--device", "p610"},
        {"--device", "p610@10.99.0"},
        {"--device", "q999@10.99.0.2"},
        {"--device", "p610@10.99.0.2,colour=red"},
        {"--device", "p610@10.99.0.2,heads=14"},
        {"--device", "p610@10.99.0.2,mac=00:11"},
        {"--device", "p610@10.99.0.2,rawheads=1x"},
        {"--device", "p610@10.99.0.2,bound=host"},
        {"--boot-name", "alpha", "--boot-address", "10.99.0"},
        {"--device", "p610@10.99.0.2,password=0123456789abcdef"},
        {"--device", "p610@10.99.0.2,fault3=late"},
        {"--device", "p610@10.99.0.2,fault3=error:x"},
        {"--device", "p610@10.99.0.2,fault70000=silent"},
        {"--device", "p610@10.99.0.2", "--port", "70000"},
        {"--device", "p610@10.99.0.2", "--colour", "red"},
    };
    for (const auto& args : refused) {
        // A fresh string for each row proves that the message came from this parse and not from an
        // earlier one.
        std::string error;
        EXPECT_FALSE(parse_sim_options(args, error)) << testing::PrintToString(args);
        EXPECT_FALSE(error.empty());
    }
}

// A block file replaces the patterned block of its form only when it holds
// exactly that form's data bytes.
TEST(SimOptions, BlockFilesServeTheirBytes) {
    TempDir dir;
    const auto file_of = [&](const std::string& name, std::size_t size) {
        std::string bytes(size, '\0');
        // The pattern repeats every 251 bytes rather than every 256, so data served from a wrong
        // offset is unlikely to match.
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
        write_text(dir.File(name), bytes);
        return dir.File(name);
    };
    const std::string form1 = file_of("form1", kSimForm1DataSize);
    const std::string form2 = file_of("form2", kSimForm2DataSize);
    // Supplies the patterned blocks a P610 starts with, to show that loading one form leaves the
    // other alone.
    const SimDevice factory = sim_p610(inet_addr("10.99.0.2"), 1);

    SimDevice d = one_device("p610@10.99.0.2,block2=" + form2);
    ASSERT_TRUE(d.block_form2);
    EXPECT_EQ(std::string(d.block_form2->begin(), d.block_form2->end()), read_text(form2));
    EXPECT_EQ(d.block_form1, factory.block_form1) << "the other form keeps its pattern";
    d = one_device("p610@10.99.0.2,block1=" + form1);
    ASSERT_TRUE(d.block_form1);
    EXPECT_EQ(std::string(d.block_form1->begin(), d.block_form1->end()), read_text(form1));
    EXPECT_EQ(d.block_form2, factory.block_form2);

    struct Refused {
        std::string setting;
        const char* why;
    };
    // Each form's file is also offered to the other form, and sizes one byte either side of the
    // limit are tried, so neither a minimum nor a maximum check alone would pass.
    const Refused refused[] = {
        {"block2=" + dir.File("missing"), "no such file"},
        {"block2=" + form1, "a form-1 block for form 2"},
        {"block1=" + form2, "a form-2 block for form 1"},
        {"block2=" + file_of("short", kSimForm2DataSize - 1), "one byte short"},
        {"block2=" + file_of("long", kSimForm2DataSize + 1), "one byte over"},
        {"block2=" + dir.Path(), "a folder"},
    };
    for (const Refused& r : refused) {
        std::string error;
        EXPECT_FALSE(parse_sim_options({"--device", "p610@10.99.0.2," + r.setting}, error)) << r.why;
        EXPECT_FALSE(error.empty()) << r.why;
    }
}

}  // namespace
}  // namespace devsim
