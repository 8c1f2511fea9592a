// The base of the list-like result pages: the console's 80-pixel header
// band with the page title, and one content widget laid below it.
#pragma once

#include <QString>
#include <QWidget>

class QAbstractItemView;

class ListView : public QWidget {
    Q_OBJECT

public:
    explicit ListView(QWidget* parent = nullptr);
    ~ListView() override;
    ListView(const ListView&) = delete;
    ListView& operator=(const ListView&) = delete;

    QWidget* ContentWidget() const { return content_; }
    const QString& Title() const { return title_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    // The page owns `content` from here on.
    void SetContentWidget(QWidget* content) { content_ = content; }
    // A view whose selection every repaint of the page itself empties.
    void SetClearedView(QAbstractItemView* view) { cleared_view_ = view; }
    void SetTitle(const QString& title) { title_ = title; }

private:
    QWidget* content_ = nullptr;
    QAbstractItemView* cleared_view_ = nullptr;
    QString title_;
};
