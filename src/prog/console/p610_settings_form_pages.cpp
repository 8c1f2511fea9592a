// The eight pages of the P610 settings form: their widgets, places, limits
// and starting states. Texts are set by retranslateUi.
#include "console/form_widgets.h"
#include "console/p610_settings_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The field limits of the form; the dialog sets the others.
constexpr int kFtpUrlLength = 127;
constexpr int kFtpUserLength = 20;
constexpr int kFtpPasswordLength = 127;

// A free widget at its fixed place within its page.
template <class Part>
Part* NewPlaced(QWidget* page, const char* name, int x, int y, int width, int height) {
    auto* part = NewNamed<Part>(page, name);
    part->setGeometry(QRect(x, y, width, height));
    return part;
}

// A layout nested in another, so made without a parent widget.
template <class Layout>
Layout* NewNestedLayout(const char* name) {
    auto* layout = new Layout();
    layout->setObjectName(name);
    return layout;
}

QLabel* NewValueLabel(QWidget* parent, const char* name) {
    auto* label = NewNamed<QLabel>(parent, name);
    QFont font;
    font.setBold(true);
    font.setWeight(75);
    label->setFont(font);
    return label;
}

QLabel* NewNote(QWidget* page, const char* name, int x, int y, int width, int height) {
    auto* note = NewPlaced<QLabel>(page, name, x, y, width, height);
    note->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
    note->setWordWrap(true);
    return note;
}

QLineEdit* NewMaskedEdit(QWidget* parent, const char* name, int max_length) {
    auto* edit = NewLimitedEdit(parent, name, max_length);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QLineEdit* NewMonospaceEdit(QWidget* parent, const char* name) {
    auto* edit = NewNamed<QLineEdit>(parent, name);
    QFont font;
    font.setFamily(QStringLiteral("DejaVu Sans Mono"));
    edit->setFont(font);
    return edit;
}

QSpacerItem* NewSmallGap() { return new QSpacerItem(1, 7, QSizePolicy::Minimum, QSizePolicy::Fixed); }

}  // namespace

void Ui_P610Settings::setupInformationPage() {
    tabInformation = NewNamed<QWidget>(nullptr, "tabInformation");
    groupBox = NewPlaced<QGroupBox>(tabInformation, "groupBox", 10, 10, 511, 54);
    horizontalLayout_2 = NewNamed<QHBoxLayout>(groupBox, "horizontalLayout_2");
    labelDeviceName = NewNamed<QLabel>(groupBox, "labelDeviceName");
    lineEditDeviceName = NewNamed<QLineEdit>(groupBox, "lineEditDeviceName");
    horizontalLayout_2->addWidget(labelDeviceName);
    horizontalLayout_2->addWidget(lineEditDeviceName);

    groupBoxDeviceInformation = NewPlaced<QGroupBox>(tabInformation, "groupBoxDeviceInformation", 10, 70, 511, 148);
    formLayout = NewNamed<QFormLayout>(groupBoxDeviceInformation, "formLayout");
    formLayout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    QWidget* box = groupBoxDeviceInformation;
    const struct {
        QLabel*& caption;
        const char* caption_name;
        QLabel*& value;
        const char* value_name;
    } rows[] = {
        {labelDeviceID, "labelDeviceID", labelDeviceIDValue, "labelDeviceIDValue"},
        {labelSerialNumber, "labelSerialNumber", labelSerialNumberValue, "labelSerialNumberValue"},
        {labelMACAddress, "labelMACAddress", labelMACAddressValue, "labelMACAddressValue"},
        {labelIpAddress, "labelIpAddress", labelIpAddressValue, "labelIpAddressValue"},
        {labelFirmwareVersion, "labelFirmwareVersion", labelFirmwareVersionValue, "labelFirmwareVersionValue"},
        {labelSchemaID, "labelSchemaID", labelSchemaIDValue, "labelSchemaIDValue"},
    };
    int row = 0;
    for (const auto& r : rows) {
        r.caption = NewNamed<QLabel>(box, r.caption_name);
        r.value = NewValueLabel(box, r.value_name);
        formLayout->setWidget(row, QFormLayout::LabelRole, r.caption);
        formLayout->setWidget(row, QFormLayout::FieldRole, r.value);
        ++row;
    }
}

void Ui_P610Settings::setupConnectionsPage() {
    QWidget* page = tabConnectionSettings = NewNamed<QWidget>(nullptr, "tabConnectionSettings");
    labelManual = NewNote(page, "labelManual", 20, 20, 501, 28);
    labelAutoconnectTo = NewNote(page, "labelAutoconnectTo", 20, 60, 501, 28);
    radioButtonAutoconnectTo = NewPlaced<QRadioButton>(page, "radioButtonAutoconnectTo", 60, 103, 111, 18);
    comboBoxAutoconnectTo = NewPlaced<QComboBox>(page, "comboBoxAutoconnectTo", 170, 100, 231, 23);
    radioButtonManualConnectionOptions =
        NewPlaced<QRadioButton>(page, "radioButtonManualConnectionOptions", 60, 140, 311, 18);
    checkBoxAutoDiscoveredConnections =
        NewPlaced<QCheckBox>(page, "checkBoxAutoDiscoveredConnections", 90, 170, 281, 18);
    checkBoxManualIPorHostname = NewPlaced<QCheckBox>(page, "checkBoxManualIPorHostname", 90, 190, 281, 18);
    checkBoxGroupList = NewPlaced<QCheckBox>(page, "checkBoxGroupList", 90, 210, 281, 18);
    radioButtonConnectionBroker = NewPlaced<QRadioButton>(page, "radioButtonConnectionBroker", 60, 250, 311, 18);
}

void Ui_P610Settings::setupServerGroupsPage() {
    tabManageGroups = NewNamed<QWidget>(nullptr, "tabManageGroups");
    pushButtonRefreshServerList =
        NewPlaced<QPushButton>(tabManageGroups, "pushButtonRefreshServerList", 10, 5, 150, 25);
    QWidget* row = layoutWidget_2 = NewPlaced<QWidget>(tabManageGroups, "layoutWidget_2", 10, 40, 511, 261);
    horizontalLayout_3 = NewNamed<QHBoxLayout>(row, "horizontalLayout_3");
    horizontalLayout_3->setContentsMargins(0, 0, 0, 0);
    srvList = NewNamed<QTreeWidget>(row, "srvList");
    horizontalLayout_3->addWidget(srvList);

    verticalLayout = NewNestedLayout<QVBoxLayout>("verticalLayout");
    verticalSpacer = NewSmallGap();
    verticalLayout->addItem(verticalSpacer);
    pushButtonUp = NewNamed<QPushButton>(row, "pushButtonUp");
    pushButtonDown = NewNamed<QPushButton>(row, "pushButtonDown");
    pushButtonMoveRight = NewNamed<QPushButton>(row, "pushButtonMoveRight");
    pushButtonAddGroup = NewNamed<QPushButton>(row, "pushButtonAddGroup");
    pushButtonAddServer = NewNamed<QPushButton>(row, "pushButtonAddServer");
    pushButtonRemove = NewNamed<QPushButton>(row, "pushButtonRemove");
    for (QPushButton* button :
         {pushButtonUp, pushButtonDown, pushButtonMoveRight, pushButtonAddGroup, pushButtonAddServer, pushButtonRemove})
        verticalLayout->addWidget(button);
    verticalSpacer_2 = NewSmallGap();
    verticalLayout->addItem(verticalSpacer_2);
    horizontalLayout_3->addLayout(verticalLayout);

    srvGroups = NewNamed<QTreeWidget>(row, "srvGroups");
    horizontalLayout_3->addWidget(srvGroups);
}

void Ui_P610Settings::setupLoginPage() {
    QWidget* page = tabLoginSettings = NewNamed<QWidget>(nullptr, "tabLoginSettings");
    groupBoxScreenResolution = NewPlaced<QGroupBox>(page, "groupBoxScreenResolution", 10, 10, 211, 291);
    verticalLayout_2 = NewNamed<QVBoxLayout>(groupBoxScreenResolution, "verticalLayout_2");
    listWidgetResolution = NewNamed<QListWidget>(groupBoxScreenResolution, "listWidgetResolution");
    verticalLayout_2->addWidget(listWidgetResolution);

    groupBoxVerticalRefreshRate = NewPlaced<QGroupBox>(page, "groupBoxVerticalRefreshRate", 230, 10, 141, 61);
    verticalLayout_3 = NewNamed<QVBoxLayout>(groupBoxVerticalRefreshRate, "verticalLayout_3");
    comboBoxVerticalRefreshRate = NewNamed<QComboBox>(groupBoxVerticalRefreshRate, "comboBoxVerticalRefreshRate");
    verticalLayout_3->addWidget(comboBoxVerticalRefreshRate);

    groupBoxSleepIfIdleFor = NewPlaced<QGroupBox>(page, "groupBoxSleepIfIdleFor", 380, 10, 141, 61);
    verticalLayout_4 = NewNamed<QVBoxLayout>(groupBoxSleepIfIdleFor, "verticalLayout_4");
    comboBoxSleepIfIdle = NewNamed<QComboBox>(groupBoxSleepIfIdleFor, "comboBoxSleepIfIdle");
    verticalLayout_4->addWidget(comboBoxSleepIfIdle);

    QWidget* box = groupBoxAutologinSettings =
        NewPlaced<QGroupBox>(page, "groupBoxAutologinSettings", 230, 80, 292, 221);
    gridLayout_3 = NewNamed<QGridLayout>(box, "gridLayout_3");
    checkBoxEnableAutoLogin = NewNamed<QCheckBox>(box, "checkBoxEnableAutoLogin");
    gridLayout_3->addWidget(checkBoxEnableAutoLogin, 0, 0, 1, 3);
    labelDomain = NewNamed<QLabel>(box, "labelDomain");
    lineEditDomain = NewNamed<QLineEdit>(box, "lineEditDomain");
    gridLayout_3->addWidget(labelDomain, 1, 0);
    gridLayout_3->addWidget(lineEditDomain, 1, 1, 1, 2);
    labelUser = NewNamed<QLabel>(box, "labelUser");
    lineEditUser = NewNamed<QLineEdit>(box, "lineEditUser");
    gridLayout_3->addWidget(labelUser, 2, 0);
    gridLayout_3->addWidget(lineEditUser, 2, 1, 1, 2);
    labelPassword = NewNamed<QLabel>(box, "labelPassword");
    lineEditPassword = NewNamed<QLineEdit>(box, "lineEditPassword");
    lineEditPassword->setEchoMode(QLineEdit::Password);
    gridLayout_3->addWidget(labelPassword, 3, 0);
    gridLayout_3->addWidget(lineEditPassword, 3, 1, 1, 2);
    checkBoxKioskMode = NewNamed<QCheckBox>(box, "checkBoxKioskMode");
    gridLayout_3->addWidget(checkBoxKioskMode, 4, 0, 1, 3);
    labelProgram = NewNamed<QLabel>(box, "labelProgram");
    lineEditProgram = NewNamed<QLineEdit>(box, "lineEditProgram");
    pushButtonBrowse = NewNamed<QPushButton>(box, "pushButtonBrowse");
    gridLayout_3->addWidget(labelProgram, 5, 0);
    gridLayout_3->addWidget(lineEditProgram, 5, 1);
    gridLayout_3->addWidget(pushButtonBrowse, 5, 2);
    labelFolder = NewNamed<QLabel>(box, "labelFolder");
    lineEditFolder = NewNamed<QLineEdit>(box, "lineEditFolder");
    gridLayout_3->addWidget(labelFolder, 6, 0);
    gridLayout_3->addWidget(lineEditFolder, 6, 1, 1, 2);
}

void Ui_P610Settings::setupNetworkPage() {
    tabNetwork = NewNamed<QWidget>(nullptr, "tabNetwork");
    QWidget* box = groupBoxIpConfiguration =
        NewPlaced<QGroupBox>(tabNetwork, "groupBoxIpConfiguration", 130, 20, 266, 261);
    gridLayout_4 = NewNamed<QGridLayout>(box, "gridLayout_4");
    labelInterface = NewNamed<QLabel>(box, "labelInterface");
    labelOptimizeFor = NewNamed<QLabel>(box, "labelOptimizeFor");
    comboBoxInterface = NewNamed<QComboBox>(box, "comboBoxInterface");
    comboBoxOptimizeFor = NewNamed<QComboBox>(box, "comboBoxOptimizeFor");
    comboBoxOptimizeFor->setEnabled(false);
    radioButtonDHCP = NewNamed<QRadioButton>(box, "radioButtonDHCP");
    radioButtonStatic = NewNamed<QRadioButton>(box, "radioButtonStatic");
    labelIP = NewNamed<QLabel>(box, "labelIP");
    lineEditIpAddress = NewNamed<QLineEdit>(box, "lineEditIpAddress");
    labelNetmask = NewNamed<QLabel>(box, "labelNetmask");
    lineEditNetmask = NewNamed<QLineEdit>(box, "lineEditNetmask");
    labelGateway = NewNamed<QLabel>(box, "labelGateway");
    lineEditGateway = NewMonospaceEdit(box, "lineEditGateway");
    labelDNS1 = NewNamed<QLabel>(box, "labelDNS1");
    lineEditDNS1 = NewMonospaceEdit(box, "lineEditDNS1");
    labelDNS2 = NewNamed<QLabel>(box, "labelDNS2");
    lineEditDNS2 = NewMonospaceEdit(box, "lineEditDNS2");
    QWidget* const rows[][2] = {
        {labelInterface, labelOptimizeFor},
        {comboBoxInterface, comboBoxOptimizeFor},
        {radioButtonDHCP, radioButtonStatic},
        {labelIP, lineEditIpAddress},
        {labelNetmask, lineEditNetmask},
        {labelGateway, lineEditGateway},
        {labelDNS1, lineEditDNS1},
        {labelDNS2, lineEditDNS2},
    };
    int row = 0;
    for (const auto& pair : rows) {
        gridLayout_4->addWidget(pair[0], row, 0);
        gridLayout_4->addWidget(pair[1], row, 1);
        ++row;
    }
}

void Ui_P610Settings::setupBrokerPage() {
    tabBroker = NewNamed<QWidget>(nullptr, "tabBroker");
    gridLayout_14 = NewNamed<QGridLayout>(tabBroker, "gridLayout_14");
    verticalSpacerBrokerTop = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    horizontalSpacerBrokerLeft = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalSpacerBrokerRight = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    verticalSpacerBrokerBottom = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    gridLayout = NewNestedLayout<QGridLayout>("gridLayout");
    gridLayout_14->addItem(verticalSpacerBrokerTop, 0, 1);
    gridLayout_14->addItem(horizontalSpacerBrokerLeft, 1, 0);
    gridLayout_14->addLayout(gridLayout, 1, 1);
    gridLayout_14->addItem(horizontalSpacerBrokerRight, 1, 2);
    gridLayout_14->addItem(verticalSpacerBrokerBottom, 2, 1);

    labelBroker = NewNamed<QLabel>(tabBroker, "labelBroker");
    comboBoxBroker = NewNamed<QComboBox>(tabBroker, "comboBoxBroker");
    labelBrokerServer = NewNamed<QLabel>(tabBroker, "labelBrokerServer");
    lineEditBrokerServer = NewNamed<QLineEdit>(tabBroker, "lineEditBrokerServer");
    labelBrokerPort = NewNamed<QLabel>(tabBroker, "labelBrokerPort");
    lineEditBrokerPort = NewNamed<QLineEdit>(tabBroker, "lineEditBrokerPort");
    labelBrokerSecure = NewNamed<QLabel>(tabBroker, "labelBrokerSecure");
    checkBoxBrokerSecure = NewNamed<QCheckBox>(tabBroker, "checkBoxBrokerSecure");
    gridLayout->addWidget(labelBroker, 1, 0);
    gridLayout->addWidget(comboBoxBroker, 1, 1);
    gridLayout->addWidget(labelBrokerServer, 2, 0);
    gridLayout->addWidget(lineEditBrokerServer, 2, 1);
    gridLayout->addWidget(labelBrokerPort, 3, 0);
    gridLayout->addWidget(lineEditBrokerPort, 3, 1);
    gridLayout->addWidget(labelBrokerSecure, 4, 0);
    gridLayout->addWidget(checkBoxBrokerSecure, 4, 1);
}

void Ui_P610Settings::setupPasswordPage() {
    QWidget* page = tabPassword = NewNamed<QWidget>(nullptr, "tabPassword");
    radioButtonNoPassword = NewPlaced<QRadioButton>(page, "radioButtonNoPassword", 20, 20, 501, 18);
    radioButtonRequirePassword = NewPlaced<QRadioButton>(page, "radioButtonRequirePassword", 20, 50, 501, 18);
    QWidget* box = groupBoxPassword = NewPlaced<QGroupBox>(page, "groupBoxPassword", 20, 90, 261, 91);
    gridLayout_5 = NewNamed<QGridLayout>(box, "gridLayout_5");
    labelNewPassword = NewNamed<QLabel>(box, "labelNewPassword");
    lineEditNewPassword = NewPasswordEdit(box, "lineEditNewPassword");
    labelConfirmPassword = NewNamed<QLabel>(box, "labelConfirmPassword");
    lineEditConfirmPassword = NewPasswordEdit(box, "lineEditConfirmPassword");
    gridLayout_5->addWidget(labelNewPassword, 0, 0);
    gridLayout_5->addWidget(lineEditNewPassword, 0, 1);
    gridLayout_5->addWidget(labelConfirmPassword, 1, 0);
    gridLayout_5->addWidget(lineEditConfirmPassword, 1, 1);
}

void Ui_P610Settings::setupUpdatePage() {
    QWidget* page = tabUpdate = NewNamed<QWidget>(nullptr, "tabUpdate");
    groupBoxAutomaticUpdate = NewPlaced<QGroupBox>(page, "groupBoxAutomaticUpdate", 10, 10, 511, 52);
    verticalLayout_5 = NewNamed<QVBoxLayout>(groupBoxAutomaticUpdate, "verticalLayout_5");
    checkBoxAutoUpdate = NewNamed<QCheckBox>(groupBoxAutomaticUpdate, "checkBoxAutoUpdate");
    verticalLayout_5->addWidget(checkBoxAutoUpdate);

    groupBoxUpdateMethod = NewPlaced<QGroupBox>(page, "groupBoxUpdateMethod", 10, 70, 511, 76);
    verticalLayout_6 = NewNamed<QVBoxLayout>(groupBoxUpdateMethod, "verticalLayout_6");
    radioButtonUpdateMethodSubNet = NewNamed<QRadioButton>(groupBoxUpdateMethod, "radioButtonUpdateMethodSubNet");
    radioButtonUpdateMethodFtpDir = NewNamed<QRadioButton>(groupBoxUpdateMethod, "radioButtonUpdateMethodFtpDir");
    verticalLayout_6->addWidget(radioButtonUpdateMethodSubNet);
    verticalLayout_6->addWidget(radioButtonUpdateMethodFtpDir);

    QWidget* box = groupBoxFtpCredentials = NewPlaced<QGroupBox>(page, "groupBoxFtpCredentials", 10, 150, 511, 151);
    gridLayout_6 = NewNamed<QGridLayout>(box, "gridLayout_6");
    labelFtpUrl = NewNamed<QLabel>(box, "labelFtpUrl");
    lineEditFtpUrl = NewLimitedEdit(box, "lineEditFtpUrl", kFtpUrlLength);
    labelFtpUserName = NewNamed<QLabel>(box, "labelFtpUserName");
    lineEditFtpUser = NewLimitedEdit(box, "lineEditFtpUser", kFtpUserLength);
    labelFtpPassword = NewNamed<QLabel>(box, "labelFtpPassword");
    lineEditFtpPassword = NewMaskedEdit(box, "lineEditFtpPassword", kFtpPasswordLength);
    labelFtpConfirmPassword = NewNamed<QLabel>(box, "labelFtpConfirmPassword");
    lineEditConfirmFtpPassword = NewMaskedEdit(box, "lineEditConfirmFtpPassword", kFtpPasswordLength);
    QWidget* const rows[][2] = {{labelFtpUrl, lineEditFtpUrl},
                                {labelFtpUserName, lineEditFtpUser},
                                {labelFtpPassword, lineEditFtpPassword},
                                {labelFtpConfirmPassword, lineEditConfirmFtpPassword}};
    int row = 0;
    for (const auto& pair : rows) {
        gridLayout_6->addWidget(pair[0], row, 0);
        gridLayout_6->addWidget(pair[1], row, 1);
        ++row;
    }
}
