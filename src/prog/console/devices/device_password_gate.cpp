/*
 * Asks for a device's setup password before the caller goes on, and compares the entry with the
 * password held in the device record. An unprotected device passes without a dialog, and
 * cancelling fails without a warning. The copy of the expected password and the dialog holding the
 * entry are both gone before the modal warning opens.
 */
#include "console/devices/device_password_gate.h"

#include "byteorder/little_endian.h"
#include "clientlib/keld_records.h"
#include "clientlib/qt/device_record.h"
#include "console/core/console_prompt.h"
#include "console/core/password_wipe.h"
#include "console/dialogs/ask_password_dlg.h"

#include <QCoreApplication>
#include <QLineEdit>

#include <algorithm>
#include <cstddef>
#include <memory>

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("HvConsole", text); }

bool IsPasswordProtected(const KeldDev& device) {
    const auto info = device.GetInfo();
    // The field is inverted: zero in protection_off means that the password is on.
    return byteorder::load_le32(info.data() + offsetof(KeldInfoReply, protection_off)) == 0;
}

// Compares every character of the longer text, so the time taken does not
// tell where the first difference is.
bool SameTextConstantTime(const QString& a, const QString& b) {
    const qsizetype length = std::max(a.size(), b.size());
    // A length mismatch counts as a difference from the start; otherwise a text with a trailing
    // zero character would equal the same text without it.
    unsigned difference = a.size() == b.size() ? 0u : 1u;
    for (qsizetype i = 0; i < length; ++i) {
        const unsigned left = i < a.size() ? a.at(i).unicode() : 0u;
        const unsigned right = i < b.size() ? b.at(i).unicode() : 0u;
        difference |= left ^ right;
    }
    return difference == 0;
}

}  // namespace

bool DevicePasswordGiven(QWidget* parent, KeldDev& device, QWidget* warning_parent) {
    if (!IsPasswordProtected(device)) return true;
    auto dialog = std::make_unique<AskPasswordDlg>(parent, Tr("Device Password"),
                                                   Tr("Password is required for device: ") + device.GetName());
    if (dialog->exec() != QDialog::Accepted) return false;
    QString expected = device.GetPassword();
    const bool same = SameTextConstantTime(dialog->ui.lineEditPassword->text(), expected);
    WipeOwnedText(expected);
    dialog.reset();  // wipes the entry
    if (!same) ConsoleBox::Warning(warning_parent, Tr("Wrong password!"));
    return same;
}
