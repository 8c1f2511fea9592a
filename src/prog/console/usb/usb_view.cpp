/*
 * Joins the USB model, its tree view and the default-owner combo box to one pair of Apply and
 * Cancel buttons. A change in the model or a choice in the combo box enables the buttons. Apply
 * then stores the default owner and the model writes the assignments, while Cancel reads both
 * back. A refresh event or a change notice rebuilds the tree from its sources, which drops edits
 * not yet applied.
 */
#include "console/usb/usb_view.h"

#include "console/core/console_routines.h"
#include "console/core/hv_custom_event.h"
#include "console/usb/session_combo_box.h"
#include "console/usb/usb_model.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QTreeView>

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("UsbView", text); }

// Serves both as the data of the combo entry and as the fallback in SelectDefault, so the two
// cannot drift apart.
constexpr const char* kHostStation = "-2";

}  // namespace

UsbView::UsbView(int headerFlags, QWidget* parent, const QString& title, Qt::WindowFlags flags, UsbPagePaths paths)
    : QWidget(parent, flags), paths_(std::move(paths)), title_(title), headerFlags(headerFlags) {
    setWindowTitle(title);
    header_font_.setPixelSize(13);
    const int font_height = QFontMetrics(header_font_).height();
    // Bit 1 reserves room for the caption and bit 2 for the description. With a font height of 16,
    // flags 3 give 22 and 30 pixels.
    captionHeight = (headerFlags & 1) ? font_height + 6 : 0;
    descriptionHeight = (headerFlags & 2) ? font_height + 14 : 0;

    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->setGeometry(20, 120, 520, 500);
    // Takes the member, because the parameter was already moved from in the initializer list.
    model_ = std::make_unique<USBModel>(paths_);
    delegate_ = new SessionComboBox(this, paths_.status_file);

    tree_ = new QTreeView(splitter_);
    tree_->setModel(model_.get());
    tree_->setItemDelegate(delegate_);
    for (int column = UsbColumnIndex(UsbColumn::kVersion); column <= UsbColumnIndex(UsbColumn::kInterfaces); ++column)
        tree_->setColumnHidden(column, true);
    tree_->expandAll();

    buttons_ = new QWidget(splitter_);
    splitter_->setSizes({450, 40});
    apply_ = new QPushButton(QIcon(":/images/unassigned.png"), Tr("&Apply"), buttons_);
    apply_->setGeometry(2, 2, 90, 27);
    cancel_ = new QPushButton(QIcon(":/images/cancel.png"), Tr("&Cancel"), buttons_);
    cancel_->setGeometry(100, 2, 90, 27);
    defaultCombo = new QComboBox(buttons_);
    defaultCombo->setGeometry(400, 2, 171, 26);
    // Each entry carries its code as text: SelectDefault searches for that text and Apply turns it
    // into a number.
    defaultCombo->addItem(Tr("None (not mounted)"), QString("0"));
    defaultCombo->addItem(Tr("Shared read-write"), QString("-3"));
    defaultCombo->addItem(Tr("Shared read-only"), QString("-4"));
    defaultCombo->addItem(Tr("Host station"), QString(kHostStation));
    default_label_ = new QLabel(Tr("Default assignment :"), buttons_);
    default_label_->setGeometry(210, 2, 186, 26);

    disableButtons();
    SelectDefault();

    connect(model_.get(), &QAbstractItemModel::dataChanged, this, &UsbView::enableButtons);
    // Qt runs the slots of one signal in the order they were connected, so the default owner is
    // stored before the model writes its file.
    connect(apply_, &QPushButton::clicked, this, &UsbView::Apply);
    connect(apply_, &QPushButton::clicked, model_.get(), &USBModel::saveConfig);
    connect(cancel_, &QPushButton::clicked, this, &UsbView::Cancel);
    connect(cancel_, &QPushButton::clicked, model_.get(), &USBModel::refresh);
    // Connected after refresh, so that it opens the rows of the rebuilt tree and not those of the
    // old one.
    connect(cancel_, &QPushButton::clicked, tree_, &QTreeView::expandAll);
    // The activated signal comes only from the user, so SelectDefault can set the index without
    // enabling the buttons.
    connect(defaultCombo, QOverload<int>::of(&QComboBox::activated), this, &UsbView::enableButtons);
}

UsbView::~UsbView() = default;

void UsbView::SelectDefault() {
    const configFileKorrel korrel(paths_.korrel_conf);
    int value = 0;
    // Without the key the daemon gives unassigned devices to the host
    // station: show that, so that an Apply keeps it.
    const QString stored = korrel.GetInt("usb", "default", &value)
                               ? QString::fromStdString(korrel.GetString("usb", "default"))
                               : QString(kHostStation);
    // Strings are compared, not numbers. A stored code that matches no entry selects the first
    // one, whose code is 0.
    const int found = defaultCombo->findData(stored, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    defaultCombo->setCurrentIndex(found < 0 ? 0 : found);
}

void UsbView::enableButtons() {
    apply_->setEnabled(true);
    cancel_->setEnabled(true);
}

void UsbView::disableButtons() {
    apply_->setEnabled(false);
    cancel_->setEnabled(false);
}

void UsbView::Apply() {
    disableButtons();
    // Through the key-file writer under the daemon's lock, comments kept.
    configFileKorrel(paths_.korrel_conf).SetInt("usb", "default", defaultCombo->currentData().toInt());
}

void UsbView::Cancel() {
    disableButtons();
    SelectDefault();
}

void UsbView::Reload() {
    disableButtons();
    model_->refresh();
    tree_->expandAll();
}

void UsbView::NotifySlot() { Reload(); }

void UsbView::customEvent(QEvent* event) {
    if (event->type() == CommandEventType(ConsoleCommand::kRefresh)) {
        Reload();
    } else if (event->type() == CommandEventType(ConsoleCommand::kUsbListReady)) {
        tree_->expandAll();
        enableButtons();
    }
}

void UsbView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    const QRect area = rect();
    // Only the caption gets a white band; the description height merely moves the splitter down in
    // resizeEvent.
    if (headerFlags & 1) painter.drawRect(0, kHeaderBandHeight, area.width(), captionHeight);
    PaintHeader(painter, area.width(), title_);
}

void UsbView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QRect area = rect();
    const int top = kHeaderBandHeight + captionHeight + descriptionHeight;
    // A QRect made from two points includes both corners: width - 1 reaches the right edge, and
    // height - 2 leaves one pixel row free at the bottom.
    splitter_->setGeometry(QRect(QPoint(0, top), QPoint(area.width() - 1, area.height() - 2)));
}
