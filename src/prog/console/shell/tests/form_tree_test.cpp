// Every form's object tree against its stored dump: classes, object names,
// the properties the form sets, layout places, focus chain and the
// translation context of each text. The dumps were first taken from the
// forms as written by hand, so a form rebuilt another way must come out the
// same. A run writes each form's dump as "<form>.txt" beside the test
// program.
#include "build_tree.h"
#include "console/commands/p_series_firmware_updater.h"
#include "console/devices/device_group_dialog.h"
#include "console/dialogs/ask_password_dlg.h"
#include "console/dialogs/resolution_dlg.h"
#include "console/dialogs/set_password_dlg.h"
#include "console/older_devices/keld_con_details_dlg.h"
#include "console/older_devices/keld_con_settings_dlg.h"
#include "console/older_devices/keld_info.h"
#include "console/older_devices/keld_net_settings_dlg.h"
#include "console/q_series/q_series_card_settings.h"
#include "console/q_series/q_series_station_settings.h"
#include "console/settings/p610_settings_form.h"
#include "console/settings/z610_settings_form.h"
#include "console/shell/hv_console_form.h"
#include "console/system_settings/performance_profile_tab_form.h"
#include "console/system_settings/system_settings_form.h"
#include "console_test_app.h"

#include <gtest/gtest.h>

#include <QtWidgets>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>

// The forms' icons, as the main window loads them.
static void LoadConsoleImages() { Q_INIT_RESOURCE(console_images); }

namespace {

// Records the context and source of every text the form translates.
class RecordingTranslator : public QTranslator {
public:
    // The null string means "no translation here", so Qt goes on to older translators and in the
    // end shows the source text. The form therefore looks as it would without this translator.
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (context && source) seen.insert(std::string(context) + " | " + source);
        return {};
    }
    // A QTranslator with no loaded file counts as empty, and installTranslator reports failure for
    // an empty one. This one loads no file but must still be taken as useful.
    bool isEmpty() const override { return false; }
    // Mutable because translate is const. The set sorts the texts and drops repeats, so neither
    // the order nor the number of translate calls affects the dump.
    mutable std::set<std::string> seen;
};

// A fresh object of the class, or of its nearest known base, to tell the
// properties a form set from the defaults.
std::unique_ptr<QObject> FreshOf(const QMetaObject* meta) {
    // Keyed by the exact class name from the meta object. The table is built once, but each maker
    // runs only on lookup. The objects have no parent, so the returned pointer is their sole
    // owner. A class added here changes the dumps of forms that use it, since more of its
    // properties then have a default to be compared with.
    static const std::map<std::string, std::function<QObject*()>> makers = {
        {"QAction", [] { return new QAction(nullptr); }},
        {"QMenu", [] { return new QMenu; }},
        {"QMenuBar", [] { return new QMenuBar; }},
        {"QToolBar", [] { return new QToolBar; }},
        {"QStatusBar", [] { return new QStatusBar; }},
        {"QMainWindow", [] { return new QMainWindow; }},
        {"QDialog", [] { return new QDialog; }},
        {"QWidget", [] { return new QWidget; }},
        {"QFrame", [] { return new QFrame; }},
        {"QLabel", [] { return new QLabel; }},
        {"QLineEdit", [] { return new QLineEdit; }},
        {"QPushButton", [] { return new QPushButton; }},
        {"QToolButton", [] { return new QToolButton; }},
        {"QCheckBox", [] { return new QCheckBox; }},
        {"QRadioButton", [] { return new QRadioButton; }},
        {"QComboBox", [] { return new QComboBox; }},
        {"QSpinBox", [] { return new QSpinBox; }},
        {"QSlider", [] { return new QSlider; }},
        {"QProgressBar", [] { return new QProgressBar; }},
        {"QGroupBox", [] { return new QGroupBox; }},
        {"QTabWidget", [] { return new QTabWidget; }},
        {"QStackedWidget", [] { return new QStackedWidget; }},
        {"QScrollArea", [] { return new QScrollArea; }},
        {"QSplitter", [] { return new QSplitter; }},
        {"QTreeWidget", [] { return new QTreeWidget; }},
        {"QTableWidget", [] { return new QTableWidget; }},
        {"QListWidget", [] { return new QListWidget; }},
        {"QTextEdit", [] { return new QTextEdit; }},
        {"QPlainTextEdit", [] { return new QPlainTextEdit; }},
        {"QDialogButtonBox", [] { return new QDialogButtonBox; }},
        {"QButtonGroup", [] { return new QButtonGroup; }},
        {"QGridLayout", [] { return new QGridLayout; }},
        {"QFormLayout", [] { return new QFormLayout; }},
        {"QHBoxLayout", [] { return new QHBoxLayout; }},
        {"QVBoxLayout", [] { return new QVBoxLayout; }},
        {"QObject", [] { return new QObject; }},
    };
    // Climbs from the object's own class to the first one in the table. A subclass of QTreeWidget
    // stops at QTreeWidget, while a plain QTreeView, which is not listed, climbs as far as QFrame.
    for (; meta; meta = meta->superClass())
        if (auto found = makers.find(meta->className()); found != makers.end())
            return std::unique_ptr<QObject>(found->second());
    // Reached only for a null meta object, as every other climb ends at QObject, which is in the
    // table.
    return std::make_unique<QObject>();
}

std::string Text(const QString& text) { return text.toStdString(); }

// A value as text; types without a readable form give their type name.
std::string ValueText(const QMetaProperty& property, const QVariant& value) {
    // Enums come before the switch so that they print by name, not number. A flag value gives its
    // names joined by "|". A plain enum value without a name has a null key and falls back to the
    // number.
    if (property.isEnumType()) {
        const QMetaEnum meta = property.enumerator();
        const int raw = value.toInt();
        return meta.isFlag() ? meta.valueToKeys(raw).toStdString()
                             : (meta.valueToKey(raw) ? meta.valueToKey(raw) : std::to_string(raw));
    }
    // The cast lets the labels be QMetaType ids, which belong to another enum than the one type()
    // returns.
    switch (static_cast<int>(value.type())) {
    // A rectangle at 10,20 that is 300 wide and 40 high reads "10,20 300x40".
    case QMetaType::QRect: {
        const QRect r = value.toRect();
        return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
               std::to_string(r.height());
    }
    case QMetaType::QSize: {
        const QSize s = value.toSize();
        return std::to_string(s.width()) + "x" + std::to_string(s.height());
    }
    // The policies print as Qt's numbers, horizontal first: Preferred both ways without stretch
    // reads "5/5 stretch 0/0".
    case QMetaType::QSizePolicy: {
        const auto p = value.value<QSizePolicy>();
        return std::to_string(p.horizontalPolicy()) + "/" + std::to_string(p.verticalPolicy()) + " stretch " +
               std::to_string(p.horizontalStretch()) + "/" + std::to_string(p.verticalStretch());
    }
    case QMetaType::QFont: return Text(value.value<QFont>().toString());
    // For icons and pixmaps the dump tells only whether there is one, not which picture it is.
    case QMetaType::QIcon: return value.value<QIcon>().isNull() ? "no icon" : "icon";
    case QMetaType::QPixmap: return value.value<QPixmap>().isNull() ? "no pixmap" : "pixmap";
    // These give the same text for every value, so a palette, cursor or locale that a form sets
    // looks equal to the default and is left out.
    case QMetaType::QPalette:
    case QMetaType::QCursor:
    case QMetaType::QLocale: return value.typeName();
    case QMetaType::QKeySequence: return Text(value.value<QKeySequence>().toString());
    // The separator keeps the entries apart: "a" and "b" give "a|b".
    case QMetaType::QStringList: return Text(value.toStringList().join("|"));
    default: break;
    }
    // Numbers, booleans and strings end up here. It must stay after the switch, which gives some
    // types a form of its own choosing.
    if (value.canConvert<QString>()) return Text(value.toString());
    // An invalid value has no type name, hence the "?".
    return value.typeName() ? value.typeName() : "?";
}

// Environment-dependent or derived values a form never sets.
bool Skipped(const char* name) {
    // "geometry" is not in the set, so the place and size of a widget still show through that one
    // property.
    static const std::set<std::string> skipped = {
        "pos",    "size", "frameGeometry", "normalGeometry", "x", "y", "width",
        "height", "rect", "childrenRect",  "windowFilePath"};
    return skipped.count(name) != 0;
}

// Writes a property only where its text differs from that of a fresh object, which keeps the dump
// down to what the form changed. Comparing texts rather than values means that two values with the
// same text count as equal.
void DumpProperties(const QObject& object, std::ostream& out, const std::string& indent) {
    const std::unique_ptr<QObject> fresh = FreshOf(object.metaObject());
    const QMetaObject* meta = object.metaObject();
    // QObject is the root class, so its offset is 0 and the loop takes in inherited properties as
    // well, objectName among them.
    for (int i = QObject::staticMetaObject.propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (!property.isReadable() || !property.isWritable() || Skipped(property.name())) continue;
        const std::string value = ValueText(property, property.read(&object));
        // The index is -1 when the fresh object is of a base class that lacks the property.
        const int fresh_index = fresh->metaObject()->indexOfProperty(property.name());
        const std::string default_value =
            fresh_index >= 0 ? ValueText(property, fresh->metaObject()->property(fresh_index).read(fresh.get())) : "";
        // Without a default to compare with, the property is written whatever its value.
        if (fresh_index < 0 || value != default_value)
            out << indent << "  ." << property.name() << " = " << value << "\n";
    }
}

// An item is a widget, a nested layout or a spacer, and the accessors for the other kinds return
// null. Only the name is given, as named widgets and layouts get their full entry through
// DumpChildren.
std::string ItemName(QLayoutItem* item) {
    if (QWidget* widget = item->widget()) return "widget " + Text(widget->objectName());
    if (QLayout* layout = item->layout()) return "layout " + Text(layout->objectName());
    // An expanding horizontal spacer of 40 by 20 reads "spacer 40x20 7/1": the size hint, then the
    // horizontal and vertical policies as Qt's numbers.
    if (QSpacerItem* spacer = item->spacerItem()) {
        const QSize hint = spacer->sizeHint();
        const QSizePolicy policy = spacer->sizePolicy();
        return "spacer " + std::to_string(hint.width()) + "x" + std::to_string(hint.height()) + " " +
               std::to_string(policy.horizontalPolicy()) + "/" + std::to_string(policy.verticalPolicy());
    }
    return "item";
}

// Writes where each item sits, which is held by the layout and not by the item's own properties.
// It does not descend into nested layouts: they are children of this one, so DumpObject calls this
// again for each that has a name.
void DumpLayout(const QLayout& layout, std::ostream& out, const std::string& indent) {
    // A grid or form layout reports spacing -1 when its horizontal and vertical spacings differ.
    const QMargins m = layout.contentsMargins();
    out << indent << "  margins " << m.left() << "," << m.top() << "," << m.right() << "," << m.bottom() << " spacing "
        << layout.spacing() << "\n";
    // A grid numbers its items in the order they were added, so adding the same items in another
    // order changes the dump even if their cells stay the same.
    for (int i = 0; i < layout.count(); ++i) {
        QLayoutItem* item = layout.itemAt(i);
        out << indent << "  [";
        // An item in row 2, column 0 that spans one row and three columns reads "[2,0 1x3]".
        if (auto* grid = qobject_cast<const QGridLayout*>(&layout)) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(i, &row, &column, &rows, &columns);
            out << row << "," << column << " " << rows << "x" << columns;
        } else if (auto* form = qobject_cast<const QFormLayout*>(&layout)) {
            // The role prints as a number: 0 for the label, 1 for the field, 2 for an item
            // spanning both.
            int row = 0;
            QFormLayout::ItemRole role{};
            form->getItemPosition(i, &row, &role);
            out << row << " role " << role;
        } else if (auto* box = qobject_cast<const QBoxLayout*>(&layout)) {
            out << i << " stretch " << box->stretch(i);
        } else {
            out << i;
        }
        // The alignment prints as a number of combined flags, where 0 means that none was set.
        out << "] " << ItemName(item) << " align " << item->alignment() << "\n";
    }
    // Stretch and minimum size belong to the grid's rows and columns, not to an item, so the loop
    // above cannot show them. Rows and columns with both at zero are left out.
    if (auto* grid = qobject_cast<const QGridLayout*>(&layout)) {
        for (int r = 0; r < grid->rowCount(); ++r)
            if (grid->rowStretch(r) || grid->rowMinimumHeight(r))
                out << indent << "  row " << r << " stretch " << grid->rowStretch(r) << " min "
                    << grid->rowMinimumHeight(r) << "\n";
        for (int c = 0; c < grid->columnCount(); ++c)
            if (grid->columnStretch(c) || grid->columnMinimumWidth(c))
                out << indent << "  column " << c << " stretch " << grid->columnStretch(c) << " min "
                    << grid->columnMinimumWidth(c) << "\n";
    }
}

// What item widgets hold outside their properties.
void DumpItems(const QObject& object, std::ostream& out, const std::string& indent) {
    // Item data without a text form gives an empty string after the "=".
    if (auto* combo = qobject_cast<const QComboBox*>(&object))
        for (int i = 0; i < combo->count(); ++i)
            out << indent << "  item " << i << ": " << Text(combo->itemText(i)) << " = "
                << Text(combo->itemData(i).toString()) << "\n";
    // The tab's text, tip and enabled state are kept by the tab widget, not by the page, so the
    // page's own entry lacks them.
    if (auto* tabs = qobject_cast<const QTabWidget*>(&object))
        for (int i = 0; i < tabs->count(); ++i)
            out << indent << "  tab " << i << ": " << Text(tabs->widget(i)->objectName()) << " \""
                << Text(tabs->tabText(i)) << "\" tip \"" << Text(tabs->tabToolTip(i)) << "\""
                << (tabs->isTabEnabled(i) ? "" : " off") << "\n";
    if (auto* tree = qobject_cast<const QTreeWidget*>(&object)) {
        const QTreeWidgetItem* header = tree->headerItem();
        for (int i = 0; header && i < header->columnCount(); ++i)
            out << indent << "  column " << i << ": " << Text(header->text(i)) << "\n";
        // Only top-level rows are listed, each by its first column.
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            out << indent << "  row " << i << ": " << Text(tree->topLevelItem(i)->text(0)) << "\n";
    }
    if (auto* table = qobject_cast<const QTableWidget*>(&object)) {
        // A header never given an item returns null and is passed over.
        for (int i = 0; i < table->columnCount(); ++i)
            if (const QTableWidgetItem* item = table->horizontalHeaderItem(i))
                out << indent << "  column " << i << ": " << Text(item->text()) << "\n";
        for (int i = 0; i < table->rowCount(); ++i)
            if (const QTableWidgetItem* item = table->verticalHeaderItem(i))
                out << indent << "  row " << i << ": " << Text(item->text()) << "\n";
    }
    if (auto* list = qobject_cast<const QListWidget*>(&object))
        for (int i = 0; i < list->count(); ++i)
            out << indent << "  row " << i << ": " << Text(list->item(i)->text()) << "\n";
    // The box makes its standard buttons without names, so DumpChildren skips them and this is
    // where they show. The standard button prints as its number, 0 for a custom one.
    if (auto* buttons = qobject_cast<const QDialogButtonBox*>(&object))
        for (QAbstractButton* button : buttons->buttons())
            out << indent << "  button " << buttons->standardButton(button) << ": " << Text(button->text()) << "\n";
    // Gives the order of entries in a menu, tool bar or other widget, and the submenu that an
    // entry opens.
    if (auto* widget = qobject_cast<const QWidget*>(&object))
        for (QAction* action : widget->actions())
            out << indent << "  action " << Text(action->objectName()) << " \"" << Text(action->text()) << "\""
                << (action->menu() ? " menu " + Text(action->menu()->objectName()) : "") << "\n";
}

// Declared early because DumpObject and DumpChildren call each other.
void DumpChildren(const QObject& object, std::ostream& out, int depth);

// Each level indents by two spaces. The children come last, one level deeper, so an object's own
// lines stay together above them.
void DumpObject(const QObject& object, std::ostream& out, int depth) {
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    out << indent << object.metaObject()->className() << " \"" << Text(object.objectName()) << "\"\n";
    DumpProperties(object, out, indent);
    DumpItems(object, out, indent);
    if (auto* widget = qobject_cast<const QWidget*>(&object)) {
        // Names the widget's own layout, telling it from layouts nested inside it.
        if (QLayout* layout = widget->layout()) out << indent << "  layout " << Text(layout->objectName()) << "\n";
    }
    if (auto* layout = qobject_cast<const QLayout*>(&object)) DumpLayout(*layout, out, indent);
    DumpChildren(object, out, depth + 1);
}

void DumpChildren(const QObject& object, std::ostream& out, int depth) {
    // Children come in the order Qt keeps them, so the order in which a form makes its objects
    // counts. Skipping a child also skips everything below it; the two containers named here are
    // instead passed through at the same depth, so their contents appear directly under the tab
    // widget or scroll area.
    for (const QObject* child : object.children()) {
        // The pages of a tab widget and the contents of a scroll area sit in
        // containers of the classes' own.
        if (child->objectName() == "qt_tabwidget_stackedwidget" || child->objectName() == "qt_scrollarea_viewport")
            DumpChildren(*child, out, depth);
        // Widgets the classes make for themselves have no name; the form names
        // every widget it makes.
        else if (!child->objectName().startsWith("qt_") && !child->objectName().isEmpty())
            DumpObject(*child, out, depth);
    }
}

// The widgets that take focus by Tab, in chain order from the top.
void DumpFocusChain(QWidget& top, std::ostream& out) {
    out << "focus chain:\n";
    QWidget* widget = &top;
    // The chain is a ring that leads back to the top widget, which ends the loop. The guard stops
    // it after 1000 steps should the ring never return there.
    for (int guard = 0; guard < 1000; ++guard) {
        widget = widget->nextInFocusChain();
        if (!widget || widget == &top) break;
        // Tests one bit, so StrongFocus and WheelFocus pass while ClickFocus and NoFocus do not.
        if ((widget->focusPolicy() & Qt::TabFocus) && !widget->objectName().isEmpty() &&
            !widget->objectName().startsWith("qt_"))
            out << "  " << Text(widget->objectName()) << "\n";
    }
}

// Builds the form on a fresh host and returns the whole dump. The translator goes in before the
// host and form exist, so no text is missed, and comes out right after setup, so texts translated
// while dumping are not recorded. It is declared before the host and thus outlives it.
template <class Host, class Form>
std::string DumpForm(const std::function<void(Form&, Host&)>& setup) {
    ConsoleTestApp();
    LoadConsoleImages();
    RecordingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    Host host;
    Form form;
    setup(form, host);
    QCoreApplication::removeTranslator(&translator);
    std::ostringstream out;
    DumpObject(host, out, 0);
    DumpFocusChain(host, out);
    out << "texts:\n";
    for (const std::string& text : translator.seen) out << "  " << text << "\n";
    return out.str();
}

// Returns a function and builds nothing yet. The test cases are put together before any test runs,
// while widgets need the application object that DumpForm sees to first.
template <class Host, class Form>
std::function<std::string()> Setup() {
    return [] { return DumpForm<Host, Form>([](Form& form, Host& host) { form.setupUi(&host); }); };
}

// The name serves as the test's suffix and as the dump's file name, so it must be unique and hold
// only letters, digits and underscores.
struct FormCase {
    const char* name;
    std::function<std::string()> dump;
};

// gtest finds this through the argument's namespace, so it must stay beside FormCase. Without it a
// failure would show the raw bytes of the struct.
void PrintTo(const FormCase& form, std::ostream* out) { *out << form.name; }

// A file that cannot be opened gives an empty string, which the test checks for.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class FormTree : public testing::TestWithParam<FormCase> {};

TEST_P(FormTree, MatchesItsStoredDump) {
    const FormCase& form = GetParam();
    const std::string dump = form.dump();
    // Written before any check, so the new dump is there even when the stored one is missing. The
    // stream is a temporary and closes at the end of this statement.
    std::ofstream(std::string(form.name) + ".txt") << dump;
    const std::string stored = ReadFile(hvtest::BuildTreePath(HV_FORM_TREES) + "/" + form.name + ".txt");
    // Tells a missing stored dump from a differing one, which would otherwise show up as one long
    // mismatch.
    ASSERT_FALSE(stored.empty()) << form.name;
    EXPECT_EQ(dump, stored) << "the new dump is " << form.name << ".txt beside the test program";
}

// Each host must be of a class that the form's setupUi accepts. Its class name opens the dump and
// selects the defaults, so another host class would change the result. The last argument names the
// tests after the forms rather than by index.
INSTANTIATE_TEST_SUITE_P(
    Forms, FormTree,
    testing::Values(FormCase{"AskPassword", Setup<QDialog, Ui_AskPassword>()},
                    FormCase{"DeviceGroupDialog", Setup<QDialog, Ui_DeviceGroupDialog>()},
                    FormCase{"HvConsole", Setup<QMainWindow, Ui::HvConsole>()},
                    FormCase{"KeldConDetailsDlg", Setup<QDialog, Ui_KeldConDetailsDlg>()},
                    FormCase{"KeldConSettingsDlg", Setup<QDialog, Ui_KeldConSettingsDlg>()},
                    FormCase{"KeldDlg", Setup<QDialog, Ui_KeldDlg>()},
                    FormCase{"KeldNetSettingsDlg", Setup<QDialog, Ui_KeldNetSettingsDlg>()},
                    FormCase{"P610Settings", Setup<QDialog, Ui_P610Settings>()},
                    FormCase{"PSeriesFirmwareUpdaterDlg", Setup<QDialog, Ui_PSeriesFirmwareUpdaterDlg>()},
                    FormCase{"PerformanceProfileTab", Setup<QWidget, Ui::PerformanceProfileTab>()},
                    FormCase{"QSeriesCardSettings", Setup<QDialog, Ui_QSeriesCardSettings>()},
                    FormCase{"QSeriesStationSettings", Setup<QDialog, Ui_QSeriesStationSettings>()},
                    FormCase{"ChgResolutionDlg", Setup<QDialog, Ui_ChgResolutionDlg>()},
                    FormCase{"SetPasswordDlg", Setup<QDialog, Ui_SetPasswordDlg>()},
                    FormCase{"SystemSettingsForm", Setup<QWidget, Ui::SystemSettingsForm>()},
                    FormCase{"Z610Settings", Setup<QDialog, Ui_Z610Settings>()}),
    [](const testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

}  // namespace
