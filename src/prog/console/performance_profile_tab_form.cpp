/*
 * Builds the tab page on which performance profiles are assigned to three kinds of network,
 * created, deleted and customised. setupUi must run first: it creates the widgets, keeps them in
 * the public members and then calls retranslateUi for the texts. setupFocusOrder is a separate
 * call, because only the caller knows the widgets before and after this tab. Values are not filled
 * in and signals are not connected here.
 */
#include "console/performance_profile_tab_form.h"

#include "console/form_widgets.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableWidget>
#include <QVBoxLayout>

#include <iterator>

namespace {

// The context is not this class's name, so translations must be stored under the one given here. A
// text without a translation comes back unchanged in English.
QString FormText(const char* text) { return QCoreApplication::translate("SystemSettingsForm", text); }

}  // namespace

void PerformanceProfileTabForm::setupUi(QWidget* tab) {
    gridLayout_16 = NewNamed<QGridLayout>(tab, "gridLayout_16");

    groupBoxAssignPerformanceProfiles = NewNamed<QGroupBox>(tab, "groupBoxAssignPerformanceProfiles");
    gridLayout_8 = NewNamed<QGridLayout>(groupBoxAssignPerformanceProfiles, "gridLayout_8");
    // The pointer parameters are references, so the helper fills the form's own members. Passed by
    // value, the members would stay null and retranslateUi would dereference null pointers.
    const auto assignment_row = [&](int row, QLabel*& label, const char* label_name, QComboBox*& combo,
                                    const char* combo_name, QPushButton*& button, const char* button_name) {
        label = NewNamed<QLabel>(groupBoxAssignPerformanceProfiles, label_name);
        combo = NewNamed<QComboBox>(groupBoxAssignPerformanceProfiles, combo_name);
        button = NewNamed<QPushButton>(groupBoxAssignPerformanceProfiles, button_name);
        gridLayout_8->addWidget(label, row, 0);
        gridLayout_8->addWidget(combo, row, 1);
        gridLayout_8->addWidget(button, row, 2);
    };
    assignment_row(0, labelLAN, "labelLAN", comboBoxProfileLAN, "comboBoxProfileLAN", pushButtonProfileLAN,
                   "pushButtonProfileLAN");
    assignment_row(1, labelWiFi, "labelWiFi", comboBoxProfileWiFi, "comboBoxProfileWiFi", pushButtonProfileWiFi,
                   "pushButtonProfileWiFi");
    assignment_row(2, labelWAN, "labelWAN", comboBoxProfileWAN, "comboBoxProfileWAN", pushButtonProfileWAN,
                   "pushButtonProfileWAN");
    gridLayout_16->addWidget(groupBoxAssignPerformanceProfiles, 0, 0);

    // This column has no parent until addLayout gives it to gridLayout_16. Its widgets are created
    // with parents of their own, so they can be added before that.
    auto* setup_column = new QVBoxLayout();
    groupBoxSetupPerformanceProfiles = NewNamed<QGroupBox>(tab, "groupBoxSetupPerformanceProfiles");
    gridLayoutSetup = NewNamed<QGridLayout>(groupBoxSetupPerformanceProfiles, "gridLayoutSetup");
    pushButtonCreatePerformanceProfile =
        NewNamed<QPushButton>(groupBoxSetupPerformanceProfiles, "pushButtonCreatePerformanceProfile");
    pushButtonDeletePerformanceProfile =
        NewNamed<QPushButton>(groupBoxSetupPerformanceProfiles, "pushButtonDeletePerformanceProfile");
    gridLayoutSetup->addWidget(pushButtonCreatePerformanceProfile, 0, 0);
    gridLayoutSetup->addWidget(pushButtonDeletePerformanceProfile, 1, 0);
    setup_column->addWidget(groupBoxSetupPerformanceProfiles);
    // The button stands below the group box, not inside it, so its parent is the tab.
    pushButtonAssignPerformanceProfilesRestoreDefaults =
        NewNamed<QPushButton>(tab, "pushButtonAssignPerformanceProfilesRestoreDefaults");
    setup_column->addWidget(pushButtonAssignPerformanceProfilesRestoreDefaults);
    gridLayout_16->addLayout(setup_column, 0, 1);
    // Takes up the spare width, so the two groups to its left are not stretched across the page.
    gridLayout_16->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 2);

    groupBoxCustomizePerformanceProfiles = NewNamed<QGroupBox>(tab, "groupBoxCustomizePerformanceProfiles");
    gridLayout_11 = NewNamed<QGridLayout>(groupBoxCustomizePerformanceProfiles, "gridLayout_11");
    labelSelectPerformanceProfile =
        NewNamed<QLabel>(groupBoxCustomizePerformanceProfiles, "labelSelectPerformanceProfile");
    comboBoxPerformanceProfileName =
        NewNamed<QComboBox>(groupBoxCustomizePerformanceProfiles, "comboBoxPerformanceProfileName");
    pushButtonCustomizePerformanceProfileRestoreDefaults =
        NewNamed<QPushButton>(groupBoxCustomizePerformanceProfiles, "pushButtonCustomizePerformanceProfileRestoreDefaults");
    tableWidgetPerformanceProfileFields =
        NewNamed<QTableWidget>(groupBoxCustomizePerformanceProfiles, "tableWidgetPerformanceProfileFields");
    // The hidden headers still exist, so column widths and row heights can be set through them.
    tableWidgetPerformanceProfileFields->horizontalHeader()->hide();
    tableWidgetPerformanceProfileFields->verticalHeader()->hide();
    gridLayout_11->addWidget(labelSelectPerformanceProfile, 0, 0);
    gridLayout_11->addWidget(comboBoxPerformanceProfileName, 0, 1);
    gridLayout_11->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 2);
    gridLayout_11->addWidget(pushButtonCustomizePerformanceProfileRestoreDefaults, 0, 3);
    // Spans the four columns of the row above: label, combo box, spacer and button.
    gridLayout_11->addWidget(tableWidgetPerformanceProfileFields, 1, 0, 1, 4);
    // Spans the three columns of the upper row: assignment box, setup column and spacer.
    gridLayout_16->addWidget(groupBoxCustomizePerformanceProfiles, 1, 0, 1, 3);

    retranslateUi();
}

// Sets only fixed texts. The combo boxes and the table are left alone, so their entries and
// selections survive a repeated call.
void PerformanceProfileTabForm::retranslateUi() {
    groupBoxAssignPerformanceProfiles->setTitle(FormText("Assign Performance Profiles"));
    labelLAN->setText(FormText("High-speed network:"));
    labelWiFi->setText(FormText("Wireless network:"));
    labelWAN->setText(FormText("Low-speed network:"));
    for (QPushButton* button : {pushButtonProfileLAN, pushButtonProfileWiFi, pushButtonProfileWAN})
        button->setText(FormText("Advanced"));
    groupBoxSetupPerformanceProfiles->setTitle(FormText("Setup Profiles"));
    pushButtonCreatePerformanceProfile->setText(FormText("Create Profile"));
    pushButtonDeletePerformanceProfile->setText(FormText("Delete Profile"));
    pushButtonAssignPerformanceProfilesRestoreDefaults->setText(FormText("Restore Defaults"));
    groupBoxCustomizePerformanceProfiles->setTitle(FormText("Customize Performance Profiles"));
    labelSelectPerformanceProfile->setText(FormText("Select performance profile:"));
    pushButtonCustomizePerformanceProfileRestoreDefaults->setText(FormText("Restore Defaults"));
}

// Both neighbours must be in the same window as the tab, because Qt does not link the tab order
// across windows. Labels and group boxes are left out since they take no focus here.
void PerformanceProfileTabForm::setupFocusOrder(QWidget* before, QWidget* after) {
    QWidget* const order[] = {
        before,
        comboBoxProfileLAN,
        pushButtonProfileLAN,
        comboBoxProfileWiFi,
        pushButtonProfileWiFi,
        comboBoxProfileWAN,
        pushButtonProfileWAN,
        pushButtonCreatePerformanceProfile,
        pushButtonDeletePerformanceProfile,
        pushButtonAssignPerformanceProfilesRestoreDefaults,
        comboBoxPerformanceProfileName,
        pushButtonCustomizePerformanceProfileRestoreDefaults,
        tableWidgetPerformanceProfileFields,
        after,
    };
    // setTabOrder moves its second widget to just behind its first, so the pairs must run from
    // front to back. The 14 entries give 13 calls, from before with comboBoxProfileLAN to the
    // table with after.
    for (size_t index = 1; index < std::size(order); ++index) QWidget::setTabOrder(order[index - 1], order[index]);
}
