// The small dialog in which the administrator picks which parameter groups
// of a stored profile are pushed to devices.
#pragma once

#include <QDialog>
#include <QList>

class QListWidget;
class QPushButton;

// Parameter groups of a profile, as the settings dialogs take them.
enum ProfileParameterGroup : int {
    kParameterConnections = 1,
    kParameterServerGroups = 2,
    kParameterVideo = 3,
    kParameterSleep = 4,
    kParameterAutologin = 5,
    kParameterSetupPassword = 6,
    kParameterDeviceUpdate = 7,
};

class ProfileParameterSelector : public QDialog {
    Q_OBJECT

public:
    explicit ProfileParameterSelector(QWidget* parent);

    // After exec() gave Accepted: the ids of the checked entries, in list
    // order.
    QList<int> selected;

    QListWidget* list = nullptr;
    QPushButton* selectButton = nullptr;

public slots:
    void SelectUnselectAllClicked();
    void accept() override;
};
