/*
 * Shows seven checkable entries, all checked at first, and on OK turns those still checked into
 * the group ids in `selected`. Texts and ids are tied together by position alone: the constructor
 * numbers the entries upward from the first id and stores each number as the item's type, which
 * accept() reads back. Cancel leaves `selected` as it was.
 */
#include "console/profiles/profile_parameter_selector.h"

#include <QDialogButtonBox>
#include <QIcon>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Must keep the order of ProfileParameterGroup, since the constructor hands out ids by position:
// the third text gets 3, kParameterVideo. A text inserted in the middle shifts the id of each one
// after it.
QStringList EntryTexts() {
    return {
        ProfileParameterSelector::tr("Connections Settings"),
        ProfileParameterSelector::tr("Server Groups"),
        ProfileParameterSelector::tr("Video Settings (Resolution/Refresh Rate)"),
        ProfileParameterSelector::tr("\"Sleep if idle for\" Option"),
        ProfileParameterSelector::tr("Autologin Settings"),
        ProfileParameterSelector::tr("Device Setup Password Settings"),
        ProfileParameterSelector::tr("Device Update Settings"),
    };
}

}  // namespace

ProfileParameterSelector::ProfileParameterSelector(QWidget* parent) : QDialog(parent) {
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(tr("Select Profile Parameters To Push"));
    setFixedSize(300, 160);

    auto* layout = new QVBoxLayout(this);
    list = new QListWidget(this);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    int id = kParameterConnections;
    for (const QString& text : EntryTexts()) {
        auto* item = new QListWidgetItem(text, list, id++);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    layout->addWidget(list);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    selectButton = buttons->addButton(tr("Unselect All"), QDialogButtonBox::ActionRole);
    selectButton->setIcon(QIcon(":/images/ok.png"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &ProfileParameterSelector::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ProfileParameterSelector::reject);
    connect(selectButton, &QPushButton::clicked, this, &ProfileParameterSelector::SelectUnselectAllClicked);
}

void ProfileParameterSelector::SelectUnselectAllClicked() {
    // The button's label is the only record of what the next click does, so it is read before it
    // is swapped.
    const bool select = selectButton->text() == tr("Select All");
    selectButton->setText(select ? tr("Unselect All") : tr("Select All"));
    for (int row = 0; row < list->count(); ++row) list->item(row)->setCheckState(select ? Qt::Checked : Qt::Unchecked);
}

void ProfileParameterSelector::accept() {
    // Accepting the same dialog a second time starts a new list instead of appending to the old
    // one.
    selected.clear();
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->checkState() == Qt::Checked) selected << list->item(row)->type();
    QDialog::accept();
}
