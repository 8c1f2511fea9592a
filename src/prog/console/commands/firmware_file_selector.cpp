/*
 * Shows the files of a folder in a small dialog, with those that do not fit the device model
 * greyed out. The constructor builds the widgets and fills the list, so a warning can appear
 * before the dialog is run. Accepting remembers the selected row, and the caller reads its name
 * afterwards.
 */
#include "console/commands/firmware_file_selector.h"

#include "clientlib/keld_records.h"
#include "console/core/console_prompt.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kSelectorSize = 300;

}  // namespace

// The case of the letters matters, because FillList compares them case-sensitively.
QString FirmwareNameFragment(int model_code) {
    if (model_code == static_cast<int>(kKeldModelP610)) return "p610";
    if (model_code == static_cast<int>(kKeldModelZ610)) return "Z610";
    return QString::number(model_code);
}

FirmwareFileSelector::FirmwareFileSelector(QWidget* parent, int model_code, const QString& folder) : QDialog(parent) {
    setObjectName("FirmwareFileSelector");
    setWindowTitle(tr("Firmware File Selector"));
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kSelectorSize, kSelectorSize);
    list_ = new QTreeWidget(this);
    list_->setObjectName("treeWidget");
    list_->setColumnCount(1);
    list_->setHeaderLabels({tr("File name")});
    list_->setRootIsDecorated(false);
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addWidget(buttons_);
    connect(buttons_, &QDialogButtonBox::accepted, this, &FirmwareFileSelector::OnAccept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    FillList(model_code, folder);
}

// With mixed models the list stays empty, so OnAccept has nothing to take and only cancelling
// closes the dialog.
void FirmwareFileSelector::FillList(int model_code, const QString& folder) {
    if (model_code == -1) {
        ConsoleBox::Warning(this, tr("You selected more than one type of device. There is no firmware to fit all "
                                     "types."));
        return;
    }
    // The fragment may stand anywhere in the name: for "p610" both "p610_FW_ver_1_2_3.tar.gz" and
    // "old_p610.txt" fit. Escaping keeps the fragment literal.
    const QRegularExpression fits(QRegularExpression::anchoredPattern(
        ".*" + QRegularExpression::escape(FirmwareNameFragment(model_code)) + ".*"));
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    bool any_fits = false;
    for (const QString& file : files) {
        auto* row = new QTreeWidgetItem(list_, {file});
        const bool match = fits.match(file).hasMatch();
        // A disabled row stays visible but cannot be selected, which is what keeps an unfit file
        // from reaching OnAccept.
        row->setDisabled(!match);
        any_fits = any_fits || match;
    }
    if (!any_fits) ConsoleBox::Warning(this, tr("There are no firmware update files for selected type of device."));
}

void FirmwareFileSelector::OnAccept() {
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    // Without a selection the dialog stays open.
    if (selected.isEmpty()) return;
    chosen_ = selected.first();
    accept();
}

// The row belongs to the list, so the name must be read while the dialog still exists.
QString FirmwareFileSelector::ChosenFile() const { return chosen_ ? chosen_->text(0) : QString(); }
