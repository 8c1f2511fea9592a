/*
 * Shows a checklist of columns and reports the ticks without changing the caller's list. The
 * constructor makes one checkable entry per column after the first, the extra button ticks or
 * clears them together, and the caller reads the result with Choice.
 */
#include "console/devices/column_selector.h"

#include <QDialogButtonBox>
#include <QIcon>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 335;

}  // namespace

ColumnSelector::ColumnSelector(QWidget* parent, const QList<DeviceListColumn>& columns)
    : QDialog(parent),
      list_(new QListWidget(this)),
      button_box_(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)),
      select_all_button_(button_box_->addButton(tr("Select All"), QDialogButtonBox::ActionRole)) {
    setWindowTitle(tr("Select Device List Columns"));
    setFixedSize(kWidth, kHeight);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    select_all_button_->setIcon(QIcon(":/images/ok.png"));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addWidget(button_box_);
    connect(button_box_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(button_box_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(select_all_button_, &QPushButton::clicked, this, &ColumnSelector::SelectUnselectAllClicked);

    bool any_checked = false;
    bool any_unchecked = false;
    // Index 0 is the device name and gets no entry, so a list of one column or none leaves the
    // checklist empty.
    for (int index = 1; index < columns.size(); ++index) {
        const DeviceListColumn& column = columns[index];
        // The column id travels as the item's type, which is where Choice reads it back.
        auto* entry = new QListWidgetItem(DeviceColumnName(column.id), list_, static_cast<int>(column.id));
        entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
        entry->setCheckState(column.visible ? Qt::Checked : Qt::Unchecked);
        (column.visible ? any_checked : any_unchecked) = true;
    }
    // With no entries both flags stay false and the button keeps offering Select All.
    if (any_checked && !any_unchecked) select_all_button_->setText(tr("Unselect All"));
}

ColumnSelector::~ColumnSelector() {
    // Deleting a child widget takes it off its parent's list, so the base destructor does not
    // delete it again. The Select All button goes with its button box.
    list_->clear();
    delete list_;
    delete button_box_;
}

QList<std::pair<std::uint32_t, bool>> ColumnSelector::Choice() const {
    QList<std::pair<std::uint32_t, bool>> choice;
    for (int row = 0; row < list_->count(); ++row) {
        const QListWidgetItem* entry = list_->item(row);
        choice.append({static_cast<std::uint32_t>(entry->type()), entry->checkState() == Qt::Checked});
    }
    return choice;
}

void ColumnSelector::SelectUnselectAllClicked() {
    // The label is the only record of which way the next click goes, so it is read before it is
    // switched.
    const bool select = select_all_button_->text() == tr("Select All");
    select_all_button_->setText(select ? tr("Unselect All") : tr("Select All"));
    for (int row = 0; row < list_->count(); ++row)
        list_->item(row)->setCheckState(select ? Qt::Checked : Qt::Unchecked);
}
