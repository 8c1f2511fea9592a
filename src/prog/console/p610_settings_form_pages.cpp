// The pages of the P610 settings form that the Z610 form lacks or builds
// otherwise: "Login" with one station and "Broker", and the broker choice
// of "Connections". Texts are set by retranslateUi.
#include "console/p610_settings_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QVBoxLayout>

// By default Qt makes radio buttons with the same parent exclusive, so the parent page is what
// ties this button to other choices placed directly on it.
void Ui_P610Settings::setupBrokerChoice() {
    radioButtonConnectionBroker =
        NewPlaced<QRadioButton>(tabConnectionSettings, "radioButtonConnectionBroker", 60, 250, 311, 18);
}

// Fixed positions arrange the page in two columns: the resolution list on the left, two small
// boxes above the autologin box on the right. Inside each box a layout sizes the widgets.
void Ui_P610Settings::setupLoginPage() {
    QWidget* page = tabLoginSettings = NewNamed<QWidget>(nullptr, "tabLoginSettings");
    // The numbers are x, y, width and height. This box ends at x 10 + 211 = 221, nine pixels
    // before the right column at 230, and at y 10 + 291 = 301, level with the autologin box at 80
    // + 221 = 301.
    groupBoxScreenResolution = NewPlaced<QGroupBox>(page, "groupBoxScreenResolution", 10, 10, 211, 291);
    verticalLayout_2 = NewNamed<QVBoxLayout>(groupBoxScreenResolution, "verticalLayout_2");
    listWidgetResolution = NewNamed<QListWidget>(groupBoxScreenResolution, "listWidgetResolution");
    verticalLayout_2->addWidget(listWidgetResolution);

    groupBoxVerticalRefreshRate = NewPlaced<QGroupBox>(page, "groupBoxVerticalRefreshRate", 230, 10, 141, 61);
    verticalLayout_3 = NewNamed<QVBoxLayout>(groupBoxVerticalRefreshRate, "verticalLayout_3");
    comboBoxVerticalRefreshRate = NewNamed<QComboBox>(groupBoxVerticalRefreshRate, "comboBoxVerticalRefreshRate");
    verticalLayout_3->addWidget(comboBoxVerticalRefreshRate);

    // This box and its combo box are inherited members, unlike the layout between them, so shared
    // code can use them only after this page is built.
    groupBoxSleepIfIdleFor = NewPlaced<QGroupBox>(page, "groupBoxSleepIfIdleFor", 380, 10, 141, 61);
    verticalLayout_4 = NewNamed<QVBoxLayout>(groupBoxSleepIfIdleFor, "verticalLayout_4");
    comboBoxSleepIfIdle = NewNamed<QComboBox>(groupBoxSleepIfIdleFor, "comboBoxSleepIfIdle");
    verticalLayout_4->addWidget(comboBoxSleepIfIdle);

    QWidget* box = groupBoxAutologinSettings =
        NewPlaced<QGroupBox>(page, "groupBoxAutologinSettings", 230, 80, 292, 221);
    // Three columns, with the labels in the first. The check boxes span all three, and most fields
    // span the last two; only the program row splits those between its field and the Browse
    // button, so the other fields end level with that button.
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
    // Hides only what is displayed: text() still returns the password as typed.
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

// The fields sit in an inner grid in the centre cell of a three by three outer grid. Spacers
// above, below, left and right of it share the spare room, so the fields stay centred.
void Ui_P610Settings::setupBrokerPage() {
    tabBroker = NewNamed<QWidget>(nullptr, "tabBroker");
    gridLayout_14 = NewNamed<QGridLayout>(tabBroker, "gridLayout_14");
    // The top and bottom spacers expand only vertically, the left and right ones only
    // horizontally. The outer grid owns them once addItem has taken them.
    verticalSpacerBrokerTop = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    horizontalSpacerBrokerLeft = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalSpacerBrokerRight = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    verticalSpacerBrokerBottom = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    // Made without a parent widget because tabBroker already has its top-level layout; addLayout
    // hands this one to the outer grid.
    gridLayout = NewNestedLayout<QGridLayout>("gridLayout");
    gridLayout_14->addItem(verticalSpacerBrokerTop, 0, 1);
    gridLayout_14->addItem(horizontalSpacerBrokerLeft, 1, 0);
    gridLayout_14->addLayout(gridLayout, 1, 1);
    gridLayout_14->addItem(horizontalSpacerBrokerRight, 1, 2);
    gridLayout_14->addItem(verticalSpacerBrokerBottom, 2, 1);

    // A layout cannot be a widget's parent, so the page is the parent and the inner grid only
    // positions the widgets.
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
