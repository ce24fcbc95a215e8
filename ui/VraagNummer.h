#pragma once

#include <QDialog>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

// The number prompt: asks the operator for a number, proposing a free one through the caller's
// search, or for a line of text. Modal; GUI thread only.
class TfrmVraagNummer : public QDialog {
    Q_OBJECT

  public:
    // From the number typed so far (0 when there is none) to the free index it proposes.
    using SearchFunction = std::function<int(int typed)>;

    explicit TfrmVraagNummer(QWidget* parent = nullptr);

    // The number as the operator sees it (callers that want an index subtract 1): the field
    // starts with `initial`, empty for -1; OK on a field that holds no number gives 0, Cancel
    // gives -1. "Suche freie Nummer" works only with a search.
    int AskNumber(int initial, SearchFunction search = {});
    // A text of at most capacity - 1 characters (the buffer keeps room for the end of the
    // string); none when cancelled.
    std::optional<std::string> AskText(size_t capacity);

    QLabel* Prompt() const { return lblPrompt_; }
    QLineEdit* Field() const { return edNummer_; }
    QPushButton* SearchButton() const { return btnZoek_; }
    QPushButton* OkButton() const { return btnOK_; }
    QPushButton* CancelButton() const { return btnCancel_; }

    void btnZoekClick();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // The field as a decimal number, 0 when it holds none.
    int TypedNumber() const;

    QLabel* lblPrompt_;
    QLineEdit* edNummer_;
    QPushButton* btnZoek_;
    QPushButton* btnOK_;
    QPushButton* btnCancel_;
    SearchFunction search_;
};
