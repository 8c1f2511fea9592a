#include "ui_observe_window_class.h"

#include <QCoreApplication>
#include <QFont>
#include <QIcon>
#include <QSizePolicy>

void Ui_ObserveWindowClass::setupUi(QDialog* ObserveWindowClass) {
    if (ObserveWindowClass->objectName().isEmpty()) ObserveWindowClass->setObjectName("ObserveWindowClass");
    ObserveWindowClass->resize(400, 100);
    ObserveWindowClass->setMinimumSize(QSize(400, 100));
    ObserveWindowClass->setMaximumSize(QSize(400, 100));
    ObserveWindowClass->setBaseSize(QSize(400, 100));
    QIcon icon;
    icon.addFile(":/images/halvermoot.png", QSize(), QIcon::Normal, QIcon::Off);
    ObserveWindowClass->setWindowIcon(icon);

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
    font.setWeight(75);
    label->setFont(font);
    label->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
    horizontalLayout->addWidget(label);

    retranslateUi(ObserveWindowClass);
    QMetaObject::connectSlotsByName(ObserveWindowClass);
}

void Ui_ObserveWindowClass::retranslateUi(QDialog* ObserveWindowClass) {
    ObserveWindowClass->setWindowTitle(
        QCoreApplication::translate("ObserveWindowClass", "[Administrator]Attention!", nullptr));
    label->setText(QCoreApplication::translate("ObserveWindowClass",
                                               "Session is observed by Administrator\nUser Input Allowed", nullptr));
}
