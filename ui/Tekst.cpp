/*
 * Lets the user edit the layout texts in a two-column grid and writes them back on OK. A row's
 * index is the slot number in the shared TTeksten. showEvent copies the texts into the grid, edits
 * then stay in the grid's items, and btnOKClick copies them back, so it relies on a grid that
 * showEvent has filled.
 */
#include "ui/Tekst.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include "model/Tekst.h"
#include "ui/Dpi.h"

namespace {

// A text is cut to what the layout file keeps while it is typed, not refused when stored.
class TextLengthDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // Only a line edit has a length to limit; another kind of editor is passed on as the base
        // class made it.
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setMaxLength(static_cast<int>(TTeksten::MaxTextLength));
        }
        return editor;
    }
};

}  // namespace

TfrmTekst::TfrmTekst(TTeksten& texts, QWidget* parent)
    : QDialog(parent), texts_(texts), StringGrid1_(new QTableWidget(TTeksten::SlotCount, 2, this)) {
    setWindowTitle(QStringLiteral("Tekste"));
    StringGrid1_->setColumnWidth(0, 64);
    StringGrid1_->setColumnWidth(1, 202);
    StringGrid1_->verticalHeader()->hide();
    // A view does not own its delegate; the grid as parent deletes it.
    StringGrid1_->setItemDelegateForColumn(1, new TextLengthDelegate(StringGrid1_));
    auto* btnOK = new QPushButton(QStringLiteral("OK"), this);
    connect(btnOK, &QPushButton::clicked, this, &TfrmTekst::btnOKClick);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(StringGrid1_);
    layout->addWidget(btnOK, 0, Qt::AlignRight);
}

void TfrmTekst::showEvent(QShowEvent* event) {
    resize(ScaleByDpi(335), ScaleByDpi(485));
    for (int slot = 0; slot < TTeksten::SlotCount; ++slot) {
        auto* number = new QTableWidgetItem(QString::number(slot + 1));
        number->setFlags(number->flags() & ~Qt::ItemIsEditable);
        // setItem deletes the item it replaces, so filling the grid again at a later show leaks
        // nothing and drops edits that were not stored.
        StringGrid1_->setItem(slot, 0, number);
        StringGrid1_->setItem(slot, 1,
                              new QTableWidgetItem(QString::fromStdString(texts_.GetText(slot))));
    }
    QDialog::showEvent(event);
}

void TfrmTekst::btnOKClick() {
    for (int slot = 0; slot < TTeksten::SlotCount; ++slot) {
        const QTableWidgetItem* item = StringGrid1_->item(slot, 1);
        // A cell without an item is stored as an empty text.
        texts_.SetText(slot, item != nullptr ? item->text().toStdString() : std::string());
    }
    accept();
}
