/*
 * Shows the wizard's steps, passes button presses and track-plan clicks to the model, and has the
 * track windows redraw what changed. A change to the model follows one order: copy the marks,
 * change the model, then Repaint with the copy, since the model keeps no earlier marks. Closing or
 * hiding ends the run through Stop.
 */
#include "editors/RijwegWizard.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <set>

#include "editors/Straat.h"
#include "model/MessageTable.h"
#include "model/Notifications.h"
#include "ui/Dpi.h"

namespace {

QPushButton* Button(const char* name, const QString& caption) {
    auto* button = new QPushButton(caption);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

}  // namespace

TfrmRijwegWizard::TfrmRijwegWizard(TfrmStraat& editor, const WISSELS& turnouts, QWidget* parent)
    : QDialog(parent,
              Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      lblWizard(new QLabel),
      btnVorige(Button("btnVorige", QStringLiteral("Vorige"))),
      btnVolgende(Button("btnVolgende", QStringLiteral("Nächste"))),
      btnOK(Button("btnOK", QStringLiteral("OK"))),
      editor_(editor),
      model_(turnouts) {
    setObjectName(QStringLiteral("frmRijwegWizard"));
    setWindowTitle(QStringLiteral("Fahrstrassen Wizard"));
    lblWizard->setObjectName(QStringLiteral("lblWizard"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnVorige);
    buttons->addWidget(btnVolgende);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    // The widgets were made without a parent. Setting the finished page on the dialog makes them
    // its children, so they are deleted with it.
    auto* page = new QVBoxLayout(this);
    page->addWidget(lblWizard);
    page->addLayout(buttons);

    connect(btnVolgende, &QPushButton::clicked, this, [this] {
        const WizardMarks before = model_.Marks();
        model_.Next();
        Repaint(before);
        ShowStep();
    });
    connect(btnVorige, &QPushButton::clicked, this, [this] {
        const WizardMarks before = model_.Marks();
        model_.Previous();
        Repaint(before);
        ShowStep();
    });
    connect(btnOK, &QPushButton::clicked, this, [this] {
        // Closing comes first: closeEvent runs Stop, so the model has let go of the working copy
        // before the editor shows it again.
        close();
        editor_.show();
        editor_.ShowRoute();
    });
}

TfrmRijwegWizard::~TfrmRijwegWizard() = default;

void TfrmRijwegWizard::Start() {
    // Empty on a fresh start. If the wizard was already running, these are the old marks that
    // Repaint has to remove.
    const WizardMarks before = model_.Marks();
    // The model works on the editor's own record, not on a copy, so that record must live until
    // Stop.
    model_.Begin(editor_.WorkingCopy(), editor_.ShowsShuntingRoute());
    editor_.hide();
    resize(ScaleByDpi(310), ScaleByDpi(120));
    show();
    raise();
    Repaint(before);
    ShowStep();
}

// Also run after the end of a run, when the text is empty and both step buttons are off.
void TfrmRijwegWizard::ShowStep() {
    const int text = model_.InstructionText();
    lblWizard->setText(text < 0 ? QString() : QString::fromStdString(GetMessageText(text)));
    btnVorige->setEnabled(model_.CanGoBack());
    btnVolgende->setEnabled(model_.CanGoOn());
}

void TfrmRijwegWizard::Repaint(const WizardMarks& before) {
    // Renewed before anything is posted, so that a redraw reading ShownMarks already gets the new
    // marks.
    shown_ = model_.Marks();
    const WizardMarks& now = shown_;
    const auto marked = [](const WizardMarks& marks) {
        std::set<int> elements;
        if (marks.startSignal >= 0) elements.insert(marks.startSignal);
        for (const auto& [element, position] : marks.turnouts)
            elements.insert(element);
        return elements;
    };
    // With 3 and 7 marked before and 7 and 9 now, 3 is redrawn plain, and 7 and 9 are posted as
    // marked.
    const std::set<int> framed = marked(now);
    // Only the track windows redraw: no store changes, nothing goes to the network.
    for (int element : marked(before))
        if (!framed.contains(element)) PostTurnoutChanged(element, false, 0, true);
    for (int element : framed)
        PostTurnoutMarked(element);
    // Old and new blocks go into one set, so a block marked both times is posted once.
    std::set<int> blocks(before.blocks.begin(), before.blocks.end());
    blocks.insert(now.blocks.begin(), now.blocks.end());
    for (int block : blocks)
        PostBlockChanged(block);
}

void TfrmRijwegWizard::ClickTurnout(int element, int block, bool turn) {
    const WizardMarks before = model_.Marks();
    model_.ClickTurnout(element, block, turn);
    Repaint(before);
}

void TfrmRijwegWizard::ClickBlock(int block, bool turn) {
    const WizardMarks before = model_.Marks();
    model_.ClickBlock(block, turn);
    Repaint(before);
}

void TfrmRijwegWizard::Stop() {
    // Closing also hides the dialog, so Stop is reached from both events. The second call ends
    // here.
    if (!model_.IsActive()) return;
    const WizardMarks before = model_.Marks();
    model_.End();
    Repaint(before);
    ShowStep();
}

void TfrmRijwegWizard::closeEvent(QCloseEvent* event) {
    Stop();
    QDialog::closeEvent(event);
}

void TfrmRijwegWizard::hideEvent(QHideEvent* event) {
    // The main window minimised hides the wizard too, without ending it.
    if (!event->spontaneous()) Stop();
    QDialog::hideEvent(event);
}
