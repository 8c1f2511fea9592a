// The console's connection settings of an older device, through the real
// dialogs against a simulated P420 inside the sandbox, store alice's
// automatic log-on in "AutoLogons.xml"; the real hvltsd, another process,
// reads it and logs the device test client in with that password.
#include <gtest/gtest.h>

#include <string>

// Before any Qt header: the device test client uses the name "slots".
#include "daemon_start.h"
#include "device_test_client.h"
#include "dm_sandbox.h"
#include "listed_sessions.h"
#include "pam_wrapper_env.h"

#include "console/keld_con_details_dlg.h"
#include "console/keld_con_settings_dlg.h"
#include "keld_dialogs_fixture.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {

using namespace hvdm_test;

// The serial "1234" on head 0: station id 4936.
constexpr const char* kSerial = "1234";
constexpr uint32_t kStationId = 4936;
constexpr uint32_t kStateStarted = 2;
constexpr const char* kRuntimeFile = "/run/lts/P-4936.autologin";

// Run in a child inside the sandbox: the administrator gives connection 1
// of the device alice's automatic log-on and presses OK. The exit status
// says how far it came.
int StoreThroughTheDialogs() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "older_device_e2e";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    ScriptedPrompt prompt;  // the Sender's restart question: not now

    devsim::SimDevice device = devsim::sim_older(inet_addr("127.0.0.2"), 1, keld_test::kP420Model);
    device.serial_text = kSerial;
    devsim::SimulatorConfig config;
    config.devices = {device};
    devsim::DeviceSimulator simulator(config);
    sender_test::RecordPtr record = sender_test::RecordOf(device, 0);
    if (!record->FetchProfiles()) return 2;

    auto* dialog = new KeldConSettingsDlg(nullptr, record.get(), nullptr);
    dialog->show();
    keld_test::AnswerNextDialog<KeldConDetailsDlg>([](KeldConDetailsDlg& details) {
        if (!details.ui.checkBoxEnableAutologonMode->isChecked()) details.ui.checkBoxEnableAutologonMode->click();
        details.ui.lineEditUserName->setText("alice");
        details.ui.lineEditPassword->setText("secret");
        details.ui.buttonBox->button(QDialogButtonBox::Ok)->click();
    });
    dialog->ui.listWidgetConnections->setCurrentRow(1);
    dialog->ui.pushButtonEdit->click();
    dialog->ui.buttonBox->button(QDialogButtonBox::Ok)->click();
    const bool accepted = dialog->result() == QDialog::Accepted;
    delete dialog;
    return accepted ? 0 : 3;
}

class OlderDeviceAutologonE2E : public DmSandboxTest {
protected:
    void SetUp() override {
        InstallModule(HVDM_TEST_MODULE, "test");
        WriteFile("/etc/halvermoot/dm.conf", "module=test\n");
        const std::string module = std::string(HV_PAM_MODULE_DIR) + "/pam_matrix.so passdb=/etc/pam-test/passdb\n";
        WriteFile("/etc/pam-test/passdb", "alice:secret:passwd\n");
        WriteFile("/etc/pam-test/passwd", "auth required " + module + "account required " + module);
    }

    bool SessionStarted() {
        for (const ListedSession& s : ListSessions(box_)) {
            if (s.station_id == kStationId && s.state == kStateStarted) return true;
        }
        return false;
    }
};

TEST_F(OlderDeviceAutologonE2E, TheDialogsStoredLogOnLogsTheDeviceInAutomatically) {
    const pid_t child = box_.Fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(StoreThroughTheDialogs());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFile("/var/opt/halvermoot/AutoLogons.xml").find("secret"), std::string::npos);

    Process hvdm = StartDaemon();
    Process hvltsd = spawn_hvltsd(box_, {.env = pam_wrapper_environment(HV_PAM_WRAPPER_LIBRARY, "/etc/pam-test")});
    ASSERT_TRUE(wait_for_hvltsd(box_)) << hvltsd.Stderr();
    hvdev::DeviceProfile profile;
    profile.descriptor.serial = kSerial;
    profile.descriptor.width = 1024;
    profile.descriptor.height = 768;
    profile.descriptor.depth = 16;
    profile.descriptor.user_name = u"alice";
    profile.descriptor.password = u"";
    profile.descriptor.logon_mode = 1;
    const int fd = box_.ConnectTcp(kDevicePort);
    ASSERT_GE(fd, 0);
    hvdev::DeviceTestClient device(fd);
    ASSERT_TRUE(device.Handshake(profile).accepted);
    ASSERT_TRUE(wait_until([&] { return SessionStarted(); }, 30s)) << hvltsd.Stderr();
    EXPECT_EQ(ReadFile(kRuntimeFile), "[P-4936]\nAutologinUser=alice\nAutologinEnable=true\n");
    device.Close();
    EXPECT_TRUE(wait_until([&] { return ListSessions(box_).empty(); }, 30s));
}

}  // namespace
