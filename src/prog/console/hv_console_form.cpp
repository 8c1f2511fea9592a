/*
 * Builds the main window's widgets in one pass: a splitter with the tree and scan controls on the
 * left and the result pane on the right, then a File menu and a tool bar. setupUi creates each
 * widget under its parent, gives it an object name and keeps the pointer in the form. The Qt
 * parents own the widgets, so the form's pointers are valid only as long as the window keeps them.
 * TreeWidget and ListWidget are left as empty containers, and no signal is connected here.
 */
#include "console/hv_console_form.h"

#include <QAction>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Together the two minimum widths keep the splitter from being laid out narrower than 800 pixels
// plus its handle.
constexpr int kTreeMinimumWidth = 250;
constexpr int kPaneMinimumWidth = 550;

// The form is no QObject and has no tr() of its own, so the translation context is named here.
// Changing "HvConsole" would lose the existing translations of these texts.
QString Tr(const char* text) { return QCoreApplication::translate("HvConsole", text); }

// Returns the widget with its own type, so creating, naming and storing it fit in one expression.
template <typename T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Shows what it is given as it stands: scanned addresses and the like are
// never read as markup.
QLabel* PlainLabel(QWidget* parent, const char* name, const QString& text = {}) {
    auto* label = Named(new QLabel(text, parent), name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

// Fills every pointer of the form, so it has to run before any of them is used.
void HvConsoleForm::setupUi(QMainWindow* window) {
    window->setObjectName("HvConsole");
    window->setWindowTitle(Tr("Halvermoot Korrel Management Console"));

    centralwidget = Named(new QWidget(window), "centralwidget");
    auto* central_layout = new QHBoxLayout(centralwidget);
    splitter = Named(new QSplitter(Qt::Horizontal, centralwidget), "splitter");
    central_layout->addWidget(splitter);

    // A widget created with the splitter as its parent becomes a splitter pane by itself, in order
    // of creation. This one therefore has to come before verticalLayoutWidget, or the two sides
    // would swap.
    verticalLayoutWidget_2 = Named(new QWidget(splitter), "verticalLayoutWidget_2");
    auto* left = new QVBoxLayout(verticalLayoutWidget_2);
    left->setContentsMargins(0, 0, 0, 0);
    TreeWidget = Named(new QWidget(verticalLayoutWidget_2), "TreeWidget");
    TreeWidget->setMinimumWidth(kTreeMinimumWidth);
    // Stretch 1 gives the tree the spare height; the scan rows below keep their natural height.
    left->addWidget(TreeWidget, 1);

    widgetScannningLabels = Named(new QWidget(verticalLayoutWidget_2), "widgetScannningLabels");
    auto* labels = new QHBoxLayout(widgetScannningLabels);
    labelScanningCountDown = PlainLabel(widgetScannningLabels, "labelScanningCountDown");
    labelScanning = PlainLabel(widgetScannningLabels, "labelScanning", Tr("Scanning address:"));
    labelScanningIpAddress = PlainLabel(widgetScannningLabels, "labelScanningIpAddress");
    labels->addWidget(labelScanningCountDown);
    labels->addWidget(labelScanning);
    // The address label takes the spare width, so the two labels before it stay packed to the
    // left.
    labels->addWidget(labelScanningIpAddress, 1);
    left->addWidget(widgetScannningLabels);

    widgetScanningControls = Named(new QWidget(verticalLayoutWidget_2), "widgetScanningControls");
    auto* controls = new QHBoxLayout(widgetScanningControls);
    progressBarScanning = Named(new QProgressBar(widgetScanningControls), "progressBarScanning");
    pushButtonStopScanning = Named(new QPushButton(Tr("Stop"), widgetScanningControls), "pushButtonStopScanning");
    controls->addWidget(progressBarScanning, 1);
    controls->addWidget(pushButtonStopScanning);
    left->addWidget(widgetScanningControls);

    verticalLayoutWidget = Named(new QWidget(splitter), "verticalLayoutWidget");
    auto* right = new QVBoxLayout(verticalLayoutWidget);
    right->setContentsMargins(0, 0, 0, 0);
    ListWidget = Named(new QWidget(verticalLayoutWidget), "ListWidget");
    ListWidget->setMinimumWidth(kPaneMinimumWidth);
    right->addWidget(ListWidget);

    // The window takes ownership of the central widget, and with it of the splitter and both
    // panes.
    window->setCentralWidget(centralwidget);

    MenuBar = Named(new QMenuBar(window), "MenuBar");
    menu_File = Named(new QMenu(Tr("&File"), MenuBar), "menu_File");
    // The actions belong to the window, since adding an action to a menu does not pass ownership.
    actionAdminPassword = Named(new QAction(Tr("Administrator Password..."), window), "actionAdminPassword");
    actionE_xit = Named(new QAction(Tr("E&xit"), window), "actionE_xit");
    menu_File->addAction(actionAdminPassword);
    menu_File->addAction(actionE_xit);
    MenuBar->addMenu(menu_File);
    window->setMenuBar(MenuBar);

    ToolBar = Named(new QToolBar(Tr("Tool Bar"), window), "ToolBar");
    window->addToolBar(Qt::TopToolBarArea, ToolBar);
}
