/*
 * Shows one macro's lines as text and writes them back through ProgEditModel. The navigator holds
 * the current macro and calls back here: its check stores the record shown, and its show step
 * fills the controls. Storing, the buttons and the number field all end in ShowMacro or ShowLines,
 * so the memo is refilled from parsed or stored lines. Refusals travel as variants and are
 * displayed in one place, ShowRefusal.
 */
#include "editors/ProgEdit.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <utility>

#include "editors/EditorKit.h"
#include "editors/MemoLines.h"
#include "ui/Dpi.h"

namespace {

constexpr int DeleteQuestion = 55;
constexpr int DeleteCaption = 56;

}  // namespace

TfrmProgEdit::TfrmProgEdit(PROG& macros, std::function<void()> markModified, QWidget* parent)
    : QDialog(parent),
      lblNummer(new QLabel(QStringLiteral("Makro:"), this)),
      edMacroInEdit(new QLineEdit(this)),
      mmoRegels(new QPlainTextEdit(this)),
      cbStartMetMelder(new QCheckBox(this)),
      btnPrev(new QPushButton(QStringLiteral("Vorige"), this)),
      btnNext(new QPushButton(QStringLiteral("Nächste"), this)),
      btnTest(new QPushButton(QStringLiteral("Prüfen"), this)),
      btnBewaar(new QPushButton(QStringLiteral("OK"), this)),
      btnClose(new QPushButton(QStringLiteral("Abbruch"), this)),
      btnWis(new QPushButton(QStringLiteral("Löschen"), this)),
      macros_(macros),
      markModified_(std::move(markModified)),
      model_(macros) {
    setObjectName(QStringLiteral("frmProgEdit"));
    setWindowTitle(QStringLiteral("Bearbeiten von Makros"));
    setModal(false);
    lblNummer->setObjectName(QStringLiteral("lblNummer"));
    edMacroInEdit->setObjectName(QStringLiteral("edMacroInEdit"));
    mmoRegels->setObjectName(QStringLiteral("mmoRegels"));
    cbStartMetMelder->setObjectName(QStringLiteral("cbStartMetMelder"));
    btnPrev->setObjectName(QStringLiteral("btnPrev"));
    btnNext->setObjectName(QStringLiteral("btnNext"));
    btnTest->setObjectName(QStringLiteral("btnTest"));
    btnBewaar->setObjectName(QStringLiteral("btnBewaar"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnWis->setObjectName(QStringLiteral("btnWis"));
    btnWis->setToolTip(QStringLiteral("Dieser Makro löschen"));
    // Enter belongs to the memo, not to a default button.
    for (QPushButton* button : {btnPrev, btnNext, btnTest, btnBewaar, btnClose, btnWis})
        button->setAutoDefault(false);

    QFont courier(QStringLiteral("Courier"));
    // The hint makes Qt pick another fixed-width font where Courier is not installed.
    courier.setStyleHint(QFont::Monospace);
    mmoRegels->setFont(courier);
    mmoRegels->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmoRegels->setLineWrapMode(QPlainTextEdit::NoWrap);

    lblNummer->setGeometry(8, 10, 50, 20);
    edMacroInEdit->setGeometry(60, 8, 50, 22);
    cbStartMetMelder->setGeometry(130, 8, 290, 22);
    mmoRegels->setGeometry(8, 38, 414, 484);
    int x = 8;
    // Steps of 70 leave 6 between buttons of 64; the sixth runs from 358 to 422, flush with the
    // memo's right edge.
    for (QPushButton* button : {btnPrev, btnNext, btnTest, btnBewaar, btnClose, btnWis}) {
        button->setGeometry(x, 532, 64, 26);
        x += 70;
    }

    // The store step is empty because the check set below already stores; filling both would store
    // twice. The show step ignores its index, as ShowMacro asks the navigator itself, so no
    // ShowMacro may run before this object exists.
    navigator_ = new RecordNavigator(*this, *btnPrev, *btnNext,
                                     {.count = [] { return PROG::MacroCount; },
                                      .store = [](int) {},
                                      .show = [this](int) { ShowMacro(); }});
    // The check stores the record shown; a refusal stays on it.
    navigator_->SetCheck([this](int) { return StoreMacro(); });
    // textEdited comes from the user's typing only. The number ShowMacro writes with setText
    // therefore does not start another move.
    connect(edMacroInEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
        const int macro = ProgEditModel::MacroOf(text.toStdString());
        // A text that is no macro number, such as an emptied field during typing, leaves the
        // present macro shown.
        if (macro >= 0) navigator_->GoTo(macro);
    });
    connect(btnTest, &QPushButton::clicked, this, [this] { btnTestClick(); });
    connect(btnBewaar, &QPushButton::clicked, this, [this] {
        // After a refusal the window stays open with the typed lines, so they can be corrected.
        if (StoreMacro()) close();
    });
    // Drops only what is in the controls now; macros already stored by moving through the records
    // stay stored.
    connect(btnClose, &QPushButton::clicked, this, [this] { close(); });
    connect(btnWis, &QPushButton::clicked, this, [this] { btnWisClick(); });
}

int TfrmProgEdit::Macro() const {
    return navigator_->Current();
}

void TfrmProgEdit::ShowMacro() {
    const int macro = Macro();
    // The number is rewritten only when it means another macro, so a user still typing keeps the
    // text and the caret position.
    if (ProgEditModel::MacroOf(edMacroInEdit->text().toStdString()) != macro)
        edMacroInEdit->setText(QString::number(macro + 1));
    cbStartMetMelder->setChecked(model_.StartsBySensor(macro));
    // The sensor is tied to the macro by number: macro index 4 is shown as 5 and starts with
    // sensor 5.
    cbStartMetMelder->setText(QStringLiteral("Makro starten mit Melder %1").arg(macro + 1));
    ShowLines(model_.ShowLines(macro));
}

void TfrmProgEdit::ShowLines(const std::vector<std::string>& lines) {
    QStringList text;
    for (const std::string& line : lines)
        text << QString::fromStdString(line);
    mmoRegels->setPlainText(text.join(QLatin1Char('\n')));
    PutCaretOnLine(*mmoRegels, 0);
}

std::vector<std::string> TfrmProgEdit::Memo() const {
    std::vector<std::string> lines;
    for (const QString& line : MemoLines(*mmoRegels))
        lines.push_back(line.toStdString());
    return lines;
}

// True means a refusal was shown and the caller must stop; false means the variant holds the macro
// number. A refusal about a line also needs the memo, to point at that line.
bool TfrmProgEdit::ShowRefusal(const std::variant<int, Refusal, LineRefusal>& result) {
    if (const auto* refusal = std::get_if<Refusal>(&result)) {
        Refused(*this, *refusal);
        return true;
    }
    if (const auto* refusal = std::get_if<LineRefusal>(&result)) {
        RefuseLine(*this, *mmoRegels, *refusal, ProgEditModel::SyntaxMessage,
                   ProgEditModel::SyntaxCaption);
        return true;
    }
    return false;
}

bool TfrmProgEdit::StoreMacro() {
    // The macro stored is the one named in the number field, which can differ from the navigator's
    // current one; the check box and memo go with it.
    const auto stored =
        model_.Store(edMacroInEdit->text().toStdString(), Memo(), cbStartMetMelder->isChecked());
    if (ShowRefusal(stored)) return false;
    // Only after the refusal test, so a refused text does not mark the layout as modified.
    if (markModified_) markModified_();
    // std::get cannot throw here, because both refusals have returned above. The move brings the
    // navigator to the macro just stored and shows it.
    navigator_->GoTo(std::get<int>(stored));
    return true;
}

// Parses the memo without touching the stored macros. When all lines are good, the memo is
// refilled from the parsed form, so the user sees how they were understood; otherwise the typed
// text stays.
void TfrmProgEdit::btnTestClick() {
    const ProgEditModel::Parsed parsed = ProgEditModel::Parse(Memo());
    if (const auto* refusal = std::get_if<LineRefusal>(&parsed)) {
        ShowRefusal(*refusal);
        return;
    }
    ShowLines(ProgEditModel::ShowLines(std::get<ProgEditModel::Lines>(parsed)));
}

void TfrmProgEdit::btnWisClick() {
    // Taken from the number field, as in StoreMacro; a negative result deletes nothing even after
    // a yes.
    const int macro = ProgEditModel::MacroOf(edMacroInEdit->text().toStdString());
    if (!ConfirmDelete(DeleteQuestion, DeleteCaption)) return;
    if (macro >= 0) {
        if (markModified_) markModified_();
        macros_.FreeMacro(macro);
    }
    // Shows the navigator's macro again, which also puts a valid number back into the field.
    ShowMacro();
}

void TfrmProgEdit::showEvent(QShowEvent* e) {
    resize(ScaleByDpi(430), ScaleByDpi(570));
    // Runs before the window appears and reads the macro afresh, so text left over from an earlier
    // "Abbruch" is gone when it opens again.
    ShowMacro();
    QDialog::showEvent(e);
}
