// The console's connection settings of an older device, through the real
// dialogs against a simulated P420 inside the sandbox, store alice's
// automatic log-on in "AutoLogons.xml"; the real hvltsd, another process,
// reads it and logs the device test client in with that password.
#include <gtest/gtest.h>

#include <string>

// Before any Qt header: the device test client uses the name "slots".
#include "autologon_device_fixture.h"

#include "console/older_devices/keld_con_details_dlg.h"
#include "console/older_devices/keld_con_settings_dlg.h"
#include "keld_dialogs_fixture.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {

using namespace hvdm_test;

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
    device.serial_text = kAutologonSerial;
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

class OlderDeviceAutologonE2E : public AutologonDeviceTest {};

TEST_F(OlderDeviceAutologonE2E, TheDialogsStoredLogOnLogsTheDeviceInAutomatically) {
    const pid_t child = box_.Fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(StoreThroughTheDialogs());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFile("/var/opt/halvermoot/AutoLogons.xml").find("secret"), std::string::npos);

    ASSERT_NO_FATAL_FAILURE(StartDaemons());
    std::string runtime_file;
    ASSERT_NO_FATAL_FAILURE(ConnectAndReadRuntimeFile(runtime_file));
    EXPECT_EQ(runtime_file, "[P-4936]\nAutologinUser=alice\nAutologinEnable=true\n");
}

}  // namespace
