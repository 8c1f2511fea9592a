// A device that asks for automatic log-on without a password: the real
// hvltsd finds the password the console stored for the device and its user
// in "AutoLogons.xml", checks it, and writes the station's run-time
// automatic log-in file; with the profile's automatic log-on off, the user
// is only preselected.
#include <gtest/gtest.h>

#include <string>

#include "autologon_device_fixture.h"
#include "autologon_records.h"
#include "clientlib/qt/autologon_lookup.h"
#include "clientlib/qt/data_path.h"

namespace {

using namespace hvdm_test;

class AutologonProfileE2E : public AutologonDeviceTest {
protected:
    // As the console stores it: a record that parsed the device's serial
    // text, with alice's profile, written through the profile list inside
    // the sandbox.
    void StoreProfile(bool autologon) {
        const pid_t child = box_.Fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto record = autologon_records::device(autologon_records::kOlderModel, kAutologonSerial, "desk",
                                                    {{"alice", "secret", true, autologon}});
            const bool saved = record->GetSerialNumber() == 1234 &&
                               autologon_records::save({record.get()}, make_data_path(kAutoLogonsFile).toStdString());
            _exit(saved ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
};

TEST_F(AutologonProfileE2E, StoredPasswordLogsTheUserOnOnlyWhenAutomaticLogOnIsOn) {
    struct Case {
        const char* what;
        bool autologon;
        const char* file;
    };
    const Case cases[] = {
        {"automatic log-on on", true, "[P-4936]\nAutologinUser=alice\nAutologinEnable=true\n"},
        {"automatic log-on off", false, "[P-4936]\nAutologinUser=alice\nAutologinEnable=false\nPreselectedUser=true\n"},
    };
    ASSERT_NO_FATAL_FAILURE(StartDaemons());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoreProfile(c.autologon);
        std::string runtime_file;
        ASSERT_NO_FATAL_FAILURE(ConnectAndReadRuntimeFile(runtime_file));
        EXPECT_EQ(runtime_file, c.file);
    }
}

}  // namespace
