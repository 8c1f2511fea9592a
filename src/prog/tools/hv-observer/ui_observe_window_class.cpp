/*
 * Builds the notice's fixed-size window with an icon and one bold label in a horizontal layout.
 * setupUi creates the widgets and then calls retranslateUi, which fills in the texts and so needs
 * the label to exist.
 */
#include "ui_observe_window_class.h"

#include <QCoreApplication>
#include <QFont>
#include <QIcon>
#include <QSizePolicy>

// Outside any namespace, as Q_INIT_RESOURCE requires: the icon is in this
// static library's resources, which no program would link in otherwise.
static void LoadObserverImages() { Q_INIT_RESOURCE(hv_observer); }

void Ui_ObserveWindowClass::setupUi(QDialog* ObserveWindowClass) {
    if (ObserveWindowClass->objectName().isEmpty()) ObserveWindowClass->setObjectName("ObserveWindowClass");
    ObserveWindowClass->resize(400, 100);
    ObserveWindowClass->setMinimumSize(QSize(400, 100));
    // Minimum and maximum are equal, so the window cannot be resized; observer_position relies on
    // the same 400 x 100.
    ObserveWindowClass->setMaximumSize(QSize(400, 100));
    ObserveWindowClass->setBaseSize(QSize(400, 100));
    // Must come before addFile, because the ":/images" path resolves only once the resource is
    // registered.
    LoadObserverImages();
    QIcon icon;
    icon.addFile(":/images/halvermoot.png", QSize(), QIcon::Normal, QIcon::Off);
    ObserveWindowClass->setWindowIcon(icon);

    // Passing the dialog as parent installs the layout on it and makes the dialog delete it.
    horizontalLayout = new QHBoxLayout(ObserveWindowClass);
    horizontalLayout->setSpacing(6);
    horizontalLayout->setContentsMargins(11, 11, 11, 11);
    horizontalLayout->setObjectName("horizontalLayout");

    label = new QLabel(ObserveWindowClass);
    label->setObjectName("label");
    QSizePolicy policy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    policy.setHorizontalStretch(0);
    policy.setVerticalStretch(0);
    policy.setHeightForWidth(label->sizePolicy().hasHeightForWidth());
    label->setSizePolicy(policy);
    QFont font;
    font.setPointSize(11);
    font.setBold(true);
    // On Qt 5's weight scale 75 is QFont::Bold, the value setBold(true) already chose.
    font.setWeight(75);
    label->setFont(font);
    label->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
    horizontalLayout->addWidget(label);

    retranslateUi(ObserveWindowClass);
    QMetaObject::connectSlotsByName(ObserveWindowClass);
}

// Can run again after a language change, since it only sets texts, but not before setupUi.
void Ui_ObserveWindowClass::retranslateUi(QDialog* ObserveWindowClass) {
    ObserveWindowClass->setWindowTitle(
        QCoreApplication::translate("ObserveWindowClass", "[Administrator]Attention!", nullptr));
    label->setText(QCoreApplication::translate("ObserveWindowClass",
                                               "Session is observed by Administrator\nUser Input Allowed", nullptr));
}
