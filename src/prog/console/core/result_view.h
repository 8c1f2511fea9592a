// The right-hand pane of the main window: every result page, one shown at a
// time, talked to through command events.
#pragma once

#include <QMetaType>
#include <QWidget>

class QTreeWidgetItem;

// One page record of the pane's chain.
struct ResultWidget {
    int tag = 0;
    QWidget* page = nullptr;
    ResultWidget* next = nullptr;
    QTreeWidgetItem* item = nullptr;
    void* data = nullptr;

    // Makes the page visible, then sends it 110.
    void Show();
    // Sends the page 111, then hides it.
    void Hide();
    // Delivers event 1000 + code to the page synchronously.
    void SendCommand(int code);
};

Q_DECLARE_METATYPE(ResultWidget*)

class ResultView : public QWidget {
    Q_OBJECT

public:
    explicit ResultView(QWidget* parent = nullptr);
    ~ResultView() override;
    ResultView(const ResultView&) = delete;
    ResultView& operator=(const ResultView&) = delete;

    // Hides `page` and appends a record for it.
    ResultWidget* AddPage(QWidget* page, int tag);
    // Takes a record of the chain out; its page and tree item are deleted
    // when control is back in the event loop, since the page's own handler
    // may be what removes it. A record not in the chain is left alone.
    void RemovePage(ResultWidget* record);
    ResultWidget* FindPage(int tag) const;
    void Relayout();
    void RelayoutPage(ResultWidget* record);
    // Hides the current page and shows the one `item` carries, if any.
    void SwitchPage(QTreeWidgetItem* item);
    ResultWidget* Current() const { return current_; }
    // A tool-bar command to the current page; nothing when none is shown.
    void SendCommandToCurrent(int code);

    // The record a tree item carries (column 0, user role), or null.
    static ResultWidget* RecordOf(const QTreeWidgetItem* item);
    static void SetRecordOf(QTreeWidgetItem* item, ResultWidget* record);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ResultWidget* head_ = nullptr;
    ResultWidget* current_ = nullptr;
};
