// The "USB Assignment" page: the host's USB tree with each node's station,
// edited in place, and the owner of devices that have no assignment.
#pragma once

#include "console/usb/usb_page_paths.h"

#include <QFont>
#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QSplitter;
class QTreeView;
class SessionComboBox;
class USBModel;

class UsbView : public QWidget {
    Q_OBJECT

public:
    UsbView(int headerFlags, QWidget* parent, const QString& title, Qt::WindowFlags flags = {},
            UsbPagePaths paths = {});
    ~UsbView() override;

    const QString& Title() const { return title_; }

public slots:
    void enableButtons();
    void disableButtons();
    // Stores the default owner; the model's saveConfig follows.
    void Apply();
    // Reads the default owner again; the model's refresh follows.
    void Cancel();
    // The station service's change notice.
    void NotifySlot();

protected:
    // 1112 re-reads the USB tree, 1119 follows a choice in the editor.
    void customEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void SelectDefault();
    void Reload();

    UsbPagePaths paths_;
    QString title_;
    QFont header_font_;
    int captionHeight;
    int descriptionHeight;
    int headerFlags;
    QSplitter* splitter_;
    QTreeView* tree_;
    std::unique_ptr<USBModel> model_;  // no Qt parent: the page owns it
    SessionComboBox* delegate_;
    QWidget* buttons_;
    QPushButton* apply_;
    QPushButton* cancel_;
    QComboBox* defaultCombo;
    QLabel* default_label_;
};
