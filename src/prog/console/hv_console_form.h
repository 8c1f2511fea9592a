// The widgets of the main window's form, by their object names.
#pragma once

// Forward declarations are enough because the form holds only pointers; a user of a member
// includes that widget's Qt header itself.
class QAction;
class QHBoxLayout;
class QLabel;
class QMainWindow;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QSplitter;
class QToolBar;
class QWidget;

// The pointers are null until setupUi has run. They own nothing: the widgets are deleted by their
// Qt parents, after which the pointers dangle.
struct HvConsoleForm {
    QWidget* centralwidget = nullptr;
    QSplitter* splitter = nullptr;
    QWidget* verticalLayoutWidget_2 = nullptr;
    QWidget* TreeWidget = nullptr;
    QWidget* widgetScannningLabels = nullptr;
    QLabel* labelScanningCountDown = nullptr;
    QLabel* labelScanning = nullptr;
    QLabel* labelScanningIpAddress = nullptr;
    QWidget* widgetScanningControls = nullptr;
    QProgressBar* progressBarScanning = nullptr;
    QPushButton* pushButtonStopScanning = nullptr;
    QWidget* verticalLayoutWidget = nullptr;
    QWidget* ListWidget = nullptr;
    QMenuBar* MenuBar = nullptr;
    QMenu* menu_File = nullptr;
    QAction* actionAdminPassword = nullptr;
    QAction* actionE_xit = nullptr;
    QToolBar* ToolBar = nullptr;

    // Calling it again would overwrite the pointers with a new set of widgets.
    void setupUi(QMainWindow* window);
};
