/*
 * Shows the driver's BiDiB nodes as a tree with the details of one node, and edits that node's
 * address ranges and features. selectedNode_ ties the parts together: details, ranges and requests
 * refer to it, and moving to another node first stores the ranges typed for the old one. Changes
 * in the driver's node table arrive through a listener that queues RebuildTree. Feature and
 * identify requests run on the thread request_, and their answer is queued back to the dialog, so
 * widgets are touched only on the GUI thread. Closing stores the ranges and writes the node file.
 */
#include "interfaces/windows/OpenDccWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTableWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <limits>
#include <optional>

#include "interfaces/BiDiBNames.h"
#include "interfaces/OpenDcc.h"
#include "model/MessageBoxes.h"

namespace {

constexpr int ClientWidth = 850;
constexpr int ClientHeight = 556;
constexpr int HighestSensor = 2079;
// Each tree item carries its node's address under this role; ItemOf and tvNodesChange read it
// back.
constexpr int AddressRole = Qt::UserRole;

// The class bits that give a node accessory outputs: switch functions, accessories, track
// signal; and occupancy.
constexpr uint8_t AccessoryClasses = 0x01 | 0x04 | 0x10;
constexpr uint8_t OccupancyClass = 0x40;

// The index is the bit number in the node's class byte: entry 6 belongs to 0x40, the
// OccupancyClass. The order must therefore follow the bits.
const char* const ClassCaptions[8] = {"Weichen:",      "Booster",     "Magnetartikel",
                                      "Programmieren", "Gleissignal", "Userinterface",
                                      "Belegtmelder",  "Interface"};

QString Hex(uint8_t byte) {
    // Padded to two digits, so that the product ID's bytes can be joined without gaps: 5 gives
    // "05".
    return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
}

QString NodeText(int address, const BiDiBNode& node) {
    const auto& key = node.IdentityKey;
    return QStringLiteral("%1: %2 (VID: %3 PID: %4)")
        .arg(address)
        .arg(QString::fromUtf8(GetBiDiBProductName(node.ProductNumber())), Hex(key[2]),
             Hex(key[4]) + Hex(key[5]) + Hex(key[6]) + Hex(key[7]));
}

QLineEdit* DigitsEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    // Admits digits only, at most five, and also an empty text. No minus can be typed, but values
    // up to 99999 can, so upper limits are left to TypedRange.
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,5}")), edit));
    return edit;
}

// A range as the two edits show it: empty edits for a node that serves nothing.
void ShowRange(QLineEdit* first, QLineEdit* last, bool enabled, int from, int to) {
    first->setEnabled(enabled);
    last->setEnabled(enabled);
    // A last address below the first means no addresses, such as 0 to -1. It is shown as two empty
    // edits, which TypedRange turns back into 0 to -1. Disabled edits show 0 whatever the node
    // holds.
    const bool empty = to < from;
    first->setText(!enabled ? QStringLiteral("0") : empty ? QString() : QString::number(from));
    last->setText(!enabled ? QStringLiteral("0") : empty ? QString() : QString::number(to));
}

struct Range {
    int first, last;
};

// The range in the edits; none for a half-filled or reversed one or one above `highest`.
std::optional<Range> TypedRange(const QLineEdit* first, const QLineEdit* last, int highest) {
    // Two empty edits are a valid answer, the empty range, and differ from nullopt, which refuses
    // the input.
    if (first->text().isEmpty() && last->text().isEmpty()) return Range{0, -1};
    bool firstOk = false;
    bool lastOk = false;
    const Range range{first->text().toInt(&firstOk), last->text().toInt(&lastOk)};
    // An empty text fails toInt, which catches a half-filled range: "5" and "" give none. The
    // lower limit needs no test, because the validator keeps out a minus.
    if (!firstOk || !lastOk || range.first > range.last || range.last > highest)
        return std::nullopt;
    return range;
}

}  // namespace

// Members are initialized in the order of their declaration, not of this list, so gbDetail_ must
// be declared before the widgets that take it as parent.
TfrmOpenDCC::TfrmOpenDCC(TOpenDCC& driver, QWidget* parent)
    : QDialog(parent),
      driver_(driver),
      tvNodes_(new QTreeWidget(this)),
      gbDetail_(new QGroupBox(this)),
      edProtokol_(new QLineEdit(gbDetail_)),
      edSoftware_(new QLineEdit(gbDetail_)),
      sgFeatures_(new QTableWidget(FeatureRows, 3, gbDetail_)),
      edFeature_(DigitsEdit(gbDetail_)),
      edFtWaarde_(DigitsEdit(gbDetail_)),
      btnFtLezen_(new QPushButton(QStringLiteral("Lesen"), gbDetail_)),
      btnFtSchrijven_(new QPushButton(QStringLiteral("Schreiben"), gbDetail_)),
      edMagneetStart_(DigitsEdit(this)),
      edMagneetEind_(DigitsEdit(this)),
      edMeldStart_(DigitsEdit(this)),
      edMeldEind_(DigitsEdit(this)),
      btnNodeWis_(new QPushButton(QStringLiteral("Node entfernen"), this)),
      sbIdentify_(new QPushButton(QStringLiteral("Node identifizieren"), this)),
      btnOK_(new QPushButton(QStringLiteral("OK"), this)) {
    setWindowTitle(QStringLiteral("OpenDCC"));
    setObjectName(QStringLiteral("frmOpenDCC"));
    tvNodes_->setHeaderHidden(true);
    tvNodes_->setSelectionBehavior(QAbstractItemView::SelectRows);
    sbIdentify_->setCheckable(true);
    edProtokol_->setReadOnly(true);
    edSoftware_->setReadOnly(true);
    sgFeatures_->horizontalHeader()->hide();
    sgFeatures_->verticalHeader()->hide();
    // The table only displays; a feature is changed through the two edits and the write button.
    sgFeatures_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const int widths[3] = {64, 260, 64};
    for (int column = 0; column < 3; ++column)
        sgFeatures_->setColumnWidth(column, widths[column]);

    auto* details = new QGridLayout(gbDetail_);
    for (int bit = 0; bit < 8; ++bit) {
        classBoxes_[bit] = new QCheckBox(QString::fromUtf8(ClassCaptions[bit]), gbDetail_);
        // The boxes display the node's class bits, so the mouse must not toggle them; unlike
        // disabling, this keeps their normal look.
        classBoxes_[bit]->setAttribute(Qt::WA_TransparentForMouseEvents);
        details->addWidget(classBoxes_[bit], bit / 4, bit % 4);
    }
    details->addWidget(new QLabel(QStringLiteral("Protokollversion:"), gbDetail_), 2, 0);
    details->addWidget(edProtokol_, 2, 1);
    details->addWidget(new QLabel(QStringLiteral("Softwareversion:"), gbDetail_), 2, 2);
    details->addWidget(edSoftware_, 2, 3);
    details->addWidget(sgFeatures_, 3, 0, 1, 4);
    details->addWidget(new QLabel(QStringLiteral("Feature:"), gbDetail_), 4, 0);
    details->addWidget(edFeature_, 4, 1);
    details->addWidget(btnFtLezen_, 4, 2);
    details->addWidget(new QLabel(QStringLiteral("Wert:"), gbDetail_), 5, 0);
    details->addWidget(edFtWaarde_, 5, 1);
    details->addWidget(btnFtSchrijven_, 5, 2);

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Nodes:"), this), 0, 0, 1, 3);
    layout->addWidget(tvNodes_, 1, 0, 1, 3);
    layout->addWidget(gbDetail_, 0, 3, 8, 1);
    layout->addWidget(new QLabel(QStringLiteral("Magnetartikel (Adresse)r:"), this), 2, 0);
    layout->addWidget(new QLabel(QStringLiteral("Start:"), this), 3, 1);
    layout->addWidget(new QLabel(QStringLiteral("End:"), this), 3, 2);
    layout->addWidget(edMagneetStart_, 4, 1);
    layout->addWidget(edMagneetEind_, 4, 2);
    layout->addWidget(new QLabel(QStringLiteral("Rückmelder (Meldkontakt):"), this), 5, 0);
    layout->addWidget(edMeldStart_, 5, 1);
    layout->addWidget(edMeldEind_, 5, 2);
    layout->addWidget(btnNodeWis_, 6, 0);
    layout->addWidget(sbIdentify_, 6, 1);
    layout->addWidget(btnOK_, 7, 2);

    connect(tvNodes_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { tvNodesChange(item); });
    connect(btnOK_, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnFtLezen_, &QPushButton::clicked, this, [this] {
        if (tvNodes_->currentItem() == nullptr) return;
        // Node and feature are copied here on the GUI thread: the request runs on another thread,
        // which must not read widgets, and the selection may change meanwhile.
        const uint8_t node = static_cast<uint8_t>(selectedNode_);
        const uint8_t feature = static_cast<uint8_t>(TypedFeature());
        // Stands in the edit until the answer replaces it.
        edFtWaarde_->setText(QStringLiteral("-"));
        RunFeatureRequest([this, node, feature] {
            uint8_t value = 0;
            const int result = driver_.GetFeature(node, feature, value);
            // A failure is shown as "#" and its code, which keeps it apart from a feature value, a
            // bare number.
            return result != 0 ? QStringLiteral("#%1").arg(result) : QString::number(value);
        });
    });
    connect(btnFtSchrijven_, &QPushButton::clicked, this, [this] {
        if (tvNodes_->currentItem() == nullptr) return;
        const uint8_t node = static_cast<uint8_t>(selectedNode_);
        const uint8_t feature = static_cast<uint8_t>(TypedFeature());
        const uint8_t value = static_cast<uint8_t>(edFtWaarde_->text().toInt());
        edFtWaarde_->setText(QStringLiteral("-"));
        RunFeatureRequest([this, node, feature, value] {
            uint8_t reported = 0;
            const int result = driver_.SetFeature(node, feature, value, reported);
            // Shows the value the driver reports back, not the one typed.
            return result != 0 ? QStringLiteral("#%1").arg(result) : QString::number(reported);
        });
    });
    connect(sbIdentify_, &QPushButton::toggled, this, [this](bool down) {
        const uint8_t node = static_cast<uint8_t>(selectedNode_);
        RunFeatureRequest([this, node, down] {
            driver_.Identify(node, down);
            // The empty text tells RunFeatureRequest to leave the value edit as it is.
            return QString();
        });
    });
    connect(btnNodeWis_, &QPushButton::clicked, this, [this] {
        if (tvNodes_->currentItem() == nullptr) return;
        driver_.RemoveNode(selectedNode_);
        RebuildTree();
    });

    driver_.SetNodeTableListener([this] {
        // The queued call runs RebuildTree on the dialog's thread whichever thread the driver
        // reports from, and not inside the driver's own call.
        QMetaObject::invokeMethod(this, &TfrmOpenDCC::RebuildTree, Qt::QueuedConnection);
    });
}

// The listener is taken back first, since it captures this dialog. The worker uses the dialog too,
// so it is waited for; a std::thread destroyed while joinable would end the program.
TfrmOpenDCC::~TfrmOpenDCC() {
    driver_.SetNodeTableListener({});
    if (request_.joinable()) request_.join();
}

void TfrmOpenDCC::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    resize(ClientWidth, ClientHeight);
    // Set before RebuildTree, which selects this node and shows its details; each show thus starts
    // at node 0.
    selectedNode_ = 0;
    RebuildTree();
}

// Searches the nested items too, as the nodes hang below the first one. Null if no item has the
// address.
QTreeWidgetItem* TfrmOpenDCC::ItemOf(int address) const {
    for (QTreeWidgetItemIterator it(tvNodes_); *it; ++it)
        if ((*it)->data(0, AddressRole).toInt() == address) return *it;
    return nullptr;
}

void TfrmOpenDCC::RebuildTree() {
    // Clearing the tree and setting the current item would otherwise call tvNodesChange, which
    // stores ranges and can open a warning in the middle of the rebuild.
    const QSignalBlocker blocker(tvNodes_);
    tvNodes_->clear();
    const QIcon present = style()->standardIcon(QStyle::SP_DialogApplyButton);
    const QIcon absent = style()->standardIcon(QStyle::SP_DialogCancelButton);
    QTreeWidgetItem* top = nullptr;
    for (int entry = 0; entry < BiDiBNodeTable::Size; ++entry) {
        const BiDiBNode node = driver_.Node(entry);
        // An entry with an address above the table size gets no item. If that is entry 0, `top`
        // stays null and the other nodes become top-level items.
        if (node.Address > BiDiBNodeTable::Size) continue;
        // Entry 0 counts as present whatever its flag says, and the later nodes are hung below it.
        const bool isPresent = entry == 0 || node.Present != 0;
        auto* item = top != nullptr ? new QTreeWidgetItem(top) : new QTreeWidgetItem(tvNodes_);
        if (entry == 0) top = item;
        item->setText(0, NodeText(node.Address, node));
        item->setIcon(0, isPresent ? present : absent);
        item->setData(0, AddressRole, static_cast<int>(node.Address));
        item->setData(0, PresentRole, isPresent);
    }
    tvNodes_->expandAll();
    if (QTreeWidgetItem* selected = ItemOf(selectedNode_)) tvNodes_->setCurrentItem(selected);
    // With the signals blocked the selection shows no details by itself, so they are filled in
    // here.
    ShowNodeDetails(selectedNode_);
}

void TfrmOpenDCC::ShowNodeDetails(int address) {
    // The address serves as the table index, so a node has to stand in the entry that equals its
    // address.
    const BiDiBNode node = driver_.Node(address);
    gbDetail_->setTitle(QString::fromUtf8(GetBiDiBProductName(node.ProductNumber())));
    for (int bit = 0; bit < 8; ++bit)
        classBoxes_[bit]->setChecked(node.HasClass(1 << bit));
    edProtokol_->setText(QString::number(driver_.ProtocolVersion()));
    edSoftware_->setText(QString::number(node.SoftwareVersion));

    sgFeatures_->clearContents();
    // The real headers are hidden and row 0 serves as heading. clearContents removes its items as
    // well, so they are set again each time.
    sgFeatures_->setItem(0, 1, new QTableWidgetItem(QStringLiteral("Feature")));
    sgFeatures_->setItem(0, 2, new QTableWidgetItem(QStringLiteral("Wert")));
    int row = 1;
    for (int feature = 0; feature < NamedBiDiBFeatures; ++feature) {
        // Features without a name or without a report are skipped. `row` advances only for those
        // shown, so the table has no gaps and column 0 must carry the feature's number.
        if (*BiDiBFeatureNames[feature] == '\0' || node.FeatureReported[feature] == 0) continue;
        sgFeatures_->setItem(row, 0, new QTableWidgetItem(QString::number(feature)));
        sgFeatures_->setItem(row, 1,
                             new QTableWidgetItem(QString::fromUtf8(BiDiBFeatureNames[feature])));
        sgFeatures_->setItem(row, 2,
                             new QTableWidgetItem(QString::number(node.FeatureValues[feature])));
        ++row;
    }

    ShowRange(edMagneetStart_, edMagneetEind_, node.HasClass(AccessoryClasses), node.FirstAccessory,
              node.LastAccessory);
    ShowRange(edMeldStart_, edMeldEind_, node.HasClass(OccupancyClass), node.FirstSensor,
              node.LastSensor);
}

// Takes the typed ranges over into the driver for selectedNode_. Both pairs are checked before
// SetNodeRanges is called, so a refused pair leaves the driver unchanged; the user is warned and
// the caller must stay on the node.
bool TfrmOpenDCC::StoreRanges() {
    const BiDiBNode node = driver_.Node(selectedNode_);
    // Starts from the stored ranges, because a disabled pair shows only a placeholder 0; its old
    // range is passed on unchanged.
    Range accessories{node.FirstAccessory, node.LastAccessory};
    Range sensors{node.FirstSensor, node.LastSensor};
    if (edMagneetStart_->isEnabled()) {
        // The limit is 32767, while five digits would allow 99999.
        const std::optional<Range> typed =
            TypedRange(edMagneetStart_, edMagneetEind_, std::numeric_limits<int16_t>::max());
        if (!typed) {
            QMessageBox::warning(this, windowTitle(),
                                 QStringLiteral("Magnetartikel: Start und End sind Zahlen, "
                                                "Start nicht größer als End."));
            return false;
        }
        accessories = *typed;
    }
    if (edMeldStart_->isEnabled()) {
        const std::optional<Range> typed = TypedRange(edMeldStart_, edMeldEind_, HighestSensor);
        if (!typed) {
            QMessageBox::warning(this, windowTitle(),
                                 QStringLiteral("Rückmelder: Start und End sind Zahlen von 0 bis "
                                                "%1, Start nicht größer als End.")
                                     .arg(HighestSensor));
            return false;
        }
        sensors = *typed;
    }
    driver_.SetNodeRanges(selectedNode_, accessories.first, accessories.last, sensors.first,
                          sensors.last);
    return true;
}

void TfrmOpenDCC::tvNodesChange(QTreeWidgetItem* item) {
    if (item == nullptr) return;
    const int address = item->data(0, AddressRole).toInt();
    // Nothing to store or show when the selection comes back to the same node.
    if (address == selectedNode_) return;
    // The edits still belong to the node selected before, and selectedNode_ still names it.
    if (!StoreRanges()) {
        // Puts the selection back on the node whose ranges were refused, with signals blocked so
        // that this does not enter the handler again.
        const QSignalBlocker blocker(tvNodes_);
        tvNodes_->setCurrentItem(ItemOf(selectedNode_));
        return;
    }
    // Moved only after storing; earlier, the old node's ranges would be written to the new one.
    selectedNode_ = address;
    ShowNodeDetails(address);
}

int TfrmOpenDCC::TypedFeature() const {
    // An empty edit counts as feature 0.
    return edFeature_->text().toInt();
}

// Runs `request` on its own thread, so that waiting for the node does not freeze the window, and
// puts the returned text into the value edit. The request must not touch widgets. Both feature
// buttons are disabled from here until the answer is handled.
void TfrmOpenDCC::RunFeatureRequest(std::function<QString()> request) {
    btnFtLezen_->setEnabled(false);
    btnFtSchrijven_->setEnabled(false);
    // The buttons stay disabled until the last request has answered, so it has ended.
    if (request_.joinable()) request_.join();
    // The previous thread has to be joined before this assignment, since assigning to a joinable
    // std::thread ends the program.
    request_ = std::thread([this, request = std::move(request)] {
        const QString text = request();
        // The dialog is the context of the queued call: Qt runs it on the dialog's thread and
        // discards it if the dialog is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this, text] {
                if (!text.isEmpty()) edFtWaarde_->setText(text);
                btnFtLezen_->setEnabled(true);
                btnFtSchrijven_->setEnabled(true);
            },
            Qt::QueuedConnection);
    });
}

// QDialog's accept and reject both come through here, so Escape stores the ranges just as OK does.
// A refused range returns early and keeps the dialog open.
void TfrmOpenDCC::done(int result) {
    if (!StoreRanges()) return;
    const int error = driver_.WriteNodeFile();
    // A failed write is reported, but the dialog closes all the same; the driver already holds the
    // new ranges.
    if (error != 0) ShowErrorFmt("Fehler %d beim Speichern der BiDiB Konfiguration.", error);
    QDialog::done(result);
}
