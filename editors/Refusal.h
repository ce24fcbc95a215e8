#pragma once

#include <optional>
#include <string>

class QWidget;

// Why an editor's values cannot be stored: the field that is wrong (its control's object name
// and its caption) and what it allows. A model's validation answers std::nullopt when all is
// well.
struct Refusal {
    std::string control;
    std::string caption;
    std::string allowed;
    bool operator==(const Refusal&) const = default;
};
using Validation = std::optional<Refusal>;

// The one message for a refusal: the field's caption and what it allows.
std::string RefusalMessage(const Refusal& refusal);

// True when `validation` refuses: the message box names the field, the field's page comes to
// the front and the field takes the focus. The caller then stores nothing and stays open.
// GUI thread.
bool Refused(QWidget& form, const Validation& validation);
