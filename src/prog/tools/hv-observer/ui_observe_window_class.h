// Form of the observer notice.
#pragma once

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>

// Both pointers stay null until setupUi runs; the dialog passed there then owns the objects.
class Ui_ObserveWindowClass {
public:
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* label = nullptr;

    void setupUi(QDialog* ObserveWindowClass);
    void retranslateUi(QDialog* ObserveWindowClass);
};
