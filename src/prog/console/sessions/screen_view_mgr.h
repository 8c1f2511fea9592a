// The session screen views of the console: one viewer thread per watched
// session, keyed by its station id. Lives on the main thread, which alone
// touches the map.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <map>

class ScreenViewThread;

// A message box of the screen view (critical icon, OK).
struct ScreenViewBox {
    QString title;
    QString text;
    QString window_icon;  // resource path, or empty
};

// Who shows the screen view's boxes; the default shows a modal QMessageBox.
class IScreenViewBoxes {
public:
    virtual ~IScreenViewBoxes() = default;
    // Returns when the box has been closed.
    virtual void Show(const ScreenViewBox& box) = 0;
};

class ScreenViewMgr : public QObject {
    Q_OBJECT
public:
    // A null `boxes` shows real message boxes; a given one must outlive the manager.
    explicit ScreenViewMgr(IScreenViewBoxes* boxes = nullptr, QObject* parent = nullptr);
    ~ScreenViewMgr() override;

    // Opens a view of the session unless it is the console's own display or
    // already watched.
    void Start(uint32_t station_id, int display_number, const QString& user);
    // Stops the session's view and waits for its thread; clean() removes it.
    void Stop(uint32_t station_id);
    // Hands a user to a view whose session had none yet.
    void SetUser(uint32_t station_id, int display_number, const QString& user);
    bool IsWatching(uint32_t station_id) const { return views_.count(station_id) != 0; }

    // The display number of a DISPLAY value: after the first character, the
    // decimal number before the first '.'; 0 when it cannot be read.
    static int DisplayNumberOf(const QString& display);

public slots:
    // Deletes the views whose threads have finished, then tells of those
    // that ended with an error.
    void clean();

private:
    IScreenViewBoxes* boxes_;
    std::map<uint32_t, ScreenViewThread*> views_;
};
