// The configuration file, the default-module table and the module-name check.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "dm_config.h"
#include "temp_dir.h"

namespace {

// Feeds the parser from memory instead of a file. The stream is opened for reading, so the
// const_cast leads to no write, and it is closed before `text` can go away.
std::optional<std::string> parse_text(const std::string& text) {
    FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    std::optional<std::string> module = parse_dm_config(file);
    fclose(file);
    return module;
}

struct ConfigCase {
    const char* name;
    std::string text;
    std::optional<std::string> module;
};

TEST(DmConfigParse, Table) {
    // std::nullopt means that no usable module came out. The cut at "{" tests the upper bound of
    // the accepted characters: it directly follows "z" in ASCII, so "ab{cd" yields "ab". An empty
    // last value overrides the good one before it.
    const ConfigCase cases[] = {
        {"blank ends the value", "module=gdm230 remark\n", "gdm230"},
        {"tab ends the value", "module=xdmcp\tx\n", "xdmcp"},
        {"last line wins", "module=a\nmodule=b\n", "b"},
        {"empty last line is invalid", "module=gdm230\nmodule=\n", std::nullopt},
        {"comment is skipped", ";module=a\n", std::nullopt},
        {"comment after a value", "module=a\n;module=b\n", "a"},
        {"blank before equals is another key", "module =a\n", std::nullopt},
        {"other keys are ignored", "display=7\nmodule=test\nfoo=bar\n", "test"},
        {"value cut outside ! to z", "module=ab{cd\n", "ab"},
        {"no final newline", "module=test", "test"},
        {"line without equals", "module\n", std::nullopt},
        {"empty file", "", std::nullopt},
        {"only text after the first equals counts", "module=a=b\n", "a=b"},
    };
    for (const ConfigCase& c : cases) EXPECT_EQ(parse_text(c.text), c.module) << c.name;
}

TEST(DmConfigParse, OverlongLineIsReadInPiecesWithoutHarm) {
    // The middle line is 1001 characters long and holds no "=", so no piece of it can set a
    // module. Expecting "last" shows that the parser finds its way back to the next real line.
    std::string text = "module=first\n;" + std::string(1000, 'x') + "\nmodule=last\n";
    EXPECT_EQ(parse_text(text), "last");
}

TEST(DmDefaultModule, Table) {
    // The file name must match as a whole: "gdm" works with or without a folder, while "gdm3"
    // gives nothing.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"/usr/sbin/gdm", "gdm230"},      {"/usr/sbin/lightdm", "xdmcp"},
        {"/usr/bin/kdm", "xdmcp"},        {"gdm", "gdm230"},
        {"/usr/sbin/xdm", std::nullopt},  {"", std::nullopt},
        {"/usr/sbin/gdm3", std::nullopt},
    };
    for (const auto& [program, module] : cases) EXPECT_EQ(module_for_display_manager(program), module) << program;
}

class DmConfigFiles : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works with paths built
    // on an empty folder name.
    void SetUp() override { ASSERT_FALSE(dir_.Path().empty()); }
    std::string Write(const std::string& name, const std::string& text) {
        std::string path = dir_.File(name);
        write_text(path, text);
        return path;
    }
    // Names a path without creating it, for the cases where opening must fail.
    std::string Missing(const std::string& name) { return dir_.File(name); }

    TempDir dir_;
};

TEST_F(DmConfigFiles, FirstFileThatOpensDecides) {
    std::string local = Write("dm.conf", "module=local\n");
    std::string system = Write("system.conf", "module=system\n");
    std::string fallback = Write("default-display-manager", "/usr/sbin/gdm\n");
    EXPECT_EQ(read_dm_config({local, system}, fallback), "local");
    EXPECT_EQ(read_dm_config({Missing("none"), system}, fallback), "system");
    // An existing but invalid file does not fall through to the next one.
    std::string invalid = Write("invalid.conf", "module=\n");
    EXPECT_EQ(read_dm_config({invalid, system}, fallback), std::nullopt);
}

// hvdm looks for "dm.conf" in its working directory first: a file there that
// someone besides root could have written must not choose what root loads.
TEST_F(DmConfigFiles, OnlyAFileThatOnlyRootWritesIsUsed) {
    struct Case {
        const char* what;
        uid_t owner;
        mode_t mode;
        bool used;
    };
    // 0664 adds the write bit for the group and 0646 the one for others; either is enough to
    // refuse root's file. The last case has a harmless mode and fails on its owner alone.
    const Case cases[] = {
        {"root's, read by all", 0, 0644, true},     {"root's, private", 0, 0600, true},
        {"root's, group-writable", 0, 0664, false}, {"root's, world-writable", 0, 0646, false},
        {"another user's", 4321, 0644, false},
    };
    std::string system = Write("system.conf", "module=system\n");
    std::string fallback = Write("default-display-manager", "/usr/sbin/gdm\n");
    for (const Case& c : cases) {
        std::string local = Write("dm.conf", "module=local\n");
        // Giving a file to another user takes root's rights, so this test has to run as root.
        ASSERT_EQ(chown(local.c_str(), c.owner, 0), 0);
        ASSERT_EQ(chmod(local.c_str(), c.mode), 0);
        // A refused file is passed over and system.conf decides, unlike an invalid file, which
        // ends the search in the test above.
        EXPECT_EQ(read_dm_config({local, system}, fallback), std::string(c.used ? "local" : "system")) << c.what;
        unlink(local.c_str());
    }
}

TEST_F(DmConfigFiles, WithoutFilesTheSystemDisplayManagerDecides) {
    std::vector<std::string> none = {Missing("a"), Missing("b")};
    // The fallback holds a program path, not a module= line; its content decides, whatever the
    // file is called.
    EXPECT_EQ(read_dm_config(none, Write("lightdm", "/usr/sbin/lightdm\n")), "xdmcp");
    EXPECT_EQ(read_dm_config(none, Write("xdm", "/usr/sbin/xdm\n")), std::nullopt);
    EXPECT_EQ(read_dm_config(none, Write("empty", "")), std::nullopt);
    EXPECT_EQ(read_dm_config(none, Missing("fallback")), std::nullopt);
}

TEST(DmModuleName, OnlyPlainNamesPass) {
    for (const char* name : {"test", "gdm230", "xdmcp", "remotegui", "x_y-z", "v1.2"}) {
        EXPECT_TRUE(is_plain_module_name(name)) << name;
    }
    // A single dot passes above, as in "v1.2", but two in a row are refused even inside a name, as
    // in "a..b".
    for (const char* name : {"", "../evil", "..", "a/b", "/tmp/x", "a..b", "a b", "a\nb", "a$b"}) {
        EXPECT_FALSE(is_plain_module_name(name)) << name;
    }
    // The limit is inclusive: a name of exactly kDmModuleNameMax characters passes and one more is
    // refused.
    EXPECT_TRUE(is_plain_module_name(std::string(kDmModuleNameMax, 'a')));
    EXPECT_FALSE(is_plain_module_name(std::string(kDmModuleNameMax + 1, 'a')));
}

}  // namespace
