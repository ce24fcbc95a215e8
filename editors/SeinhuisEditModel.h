#pragma once

#include <QString>
#include <functional>
#include <variant>

#include "editors/Refusal.h"
#include "model/Seinhuis.h"

// What the panel settings dialog's boxes hold, as typed: the rectangle 1-based.
struct PanelFields {
    QString name;
    QString top;
    QString left;
    QString bottom;
    QString right;
    QString zoomX;
    QString zoomY;
};

// The panel settings dialog's work, without the window: a copy of one panel, the typed boxes
// read into it and checked against what the panel file can hold, and the copy stored.
class SeinhuisEditModel {
  public:
    static constexpr size_t MaxNameBytes = TSeinhuis::NameField - 1;

    // `markModified` marks the panels changed; `repaint` redraws the open windows of a panel.
    SeinhuisEditModel(TSeinhuizen& panels, std::function<void()> markModified,
                      std::function<void(int)> repaint);

    TSeinhuis Load(int panel) const { return panels_.Panels[panel]; }
    static PanelFields Fields(const TSeinhuis& panel);
    // The boxes into `panel`: an empty or unreadable rectangle box gives 1, 1, 20, 20 and a
    // zoom box 100; columns run 1 to 200, rows 1 to 100, zoom 10 to 1000 percent.
    static std::variant<TSeinhuis, Refusal> Read(TSeinhuis panel, const PanelFields& fields);
    // Stores `edited` as panel `panel` in one step and redraws its windows.
    void Apply(int panel, const TSeinhuis& edited);

  private:
    TSeinhuizen& panels_;
    std::function<void()> markModified_;
    std::function<void(int)> repaint_;
};
